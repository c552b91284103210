/*
 * Writes the Turtle files that describe a plug-in bundle to LV2 hosts: a short manifest naming the
 * binary, and a longer file with the plug-in's properties, ports, port groups and editor.
 * Turtle::write() creates the folder and stores what manifest() and plugin() return as text.
 * plugin() takes its port indices from PortLayout, so the description and the running plug-in
 * number the ports alike. Free text from parameters and the bundle's names goes through quoted(),
 * and control values through number(), which keep the output valid Turtle.
 */
#include "products/lv2/Lv2Turtle.h"

#include <charconv>

namespace kelo::lv2
{
namespace
{
// plugin() begins its text with these. A prefix used there must be declared here, or a parser
// rejects the file; the manifest declares its own few.
constexpr const char* prefixes = "@prefix atom:   <http://lv2plug.in/ns/ext/atom#> .\n"
                                 "@prefix bufsz:  <http://lv2plug.in/ns/ext/buf-size#> .\n"
                                 "@prefix doap:   <http://usefulinc.com/ns/doap#> .\n"
                                 "@prefix foaf:   <http://xmlns.com/foaf/0.1/> .\n"
                                 "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix opts:   <http://lv2plug.in/ns/ext/options#> .\n"
                                 "@prefix pg:     <http://lv2plug.in/ns/ext/port-groups#> .\n"
                                 "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                                 "@prefix rdf:    <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                 "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                 "@prefix state:  <http://lv2plug.in/ns/ext/state#> .\n"
                                 "@prefix time:   <http://lv2plug.in/ns/ext/time#> .\n"
                                 "@prefix ui:     <http://lv2plug.in/ns/extensions/ui#> .\n"
                                 "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n"
                                 "@prefix urid:   <http://lv2plug.in/ns/ext/urid#> .\n\n";

juce::String uriRef (const juce::String& uri)
{
    // The URI goes in unescaped, so it must already be valid between angle brackets.
    return "<" + uri + ">";
}

// Hosts that build one stream from the audio ports (GStreamer's) need the stereo
// groups; a group's URI is the plug-in's own, so no two products share one.
juce::String groupUri (const BundleDescription& bundle, bool input)
{
    // The ports, the main group properties and the group definitions all build the URI here, so
    // that they name the same node.
    return uriRef (bundle.uri + (input ? "#in" : "#out"));
}

// Returns one bracketed port node without a separator, since the caller joins the nodes with
// commas. The symbol and name are inserted without quoted(), so they must be plain literals.
juce::String audioPort (const BundleDescription& bundle, std::uint32_t index, bool input, bool left, const char* symbol, const char* name, bool optional)
{
    juce::String text;
    text << "    [\n"
         << "        a lv2:" << (input ? "InputPort" : "OutputPort") << ", lv2:AudioPort ;\n"
         << "        lv2:index " << (int) index << " ;\n"
         << "        lv2:symbol \"" << symbol << "\" ;\n"
         << "        lv2:name \"" << name << "\" ;\n"
         << "        pg:group " << groupUri (bundle, input) << " ;\n"
         << "        lv2:designation " << (left ? "pg:left" : "pg:right") << " ;\n";
    // A host may leave such a port unconnected. plugin() asks for this on the right input only,
    // which lets a mono host feed the left alone.
    if (optional)
        text << "        lv2:portProperty lv2:connectionOptional ;\n";
    text << "    ]";
    return text;
}

// Describes one parameter's port from the values PortLayout worked out, already in the units the
// host shows. Every property line ends in a semicolon, which Turtle allows even before the closing
// bracket, so optional lines can be added or left out freely.
juce::String controlPort (std::uint32_t index, const ControlPort& port)
{
    juce::String text;
    text << "    [\n"
         << "        a lv2:InputPort, lv2:ControlPort ;\n"
         << "        lv2:index " << (int) index << " ;\n"
         << "        lv2:symbol " << Turtle::quoted (port.symbol) << " ;\n"
         << "        lv2:name " << Turtle::quoted (port.name) << " ;\n"
         << "        lv2:default " << Turtle::number (port.defaultValue) << " ;\n"
         << "        lv2:minimum " << Turtle::number (port.minimum) << " ;\n"
         << "        lv2:maximum " << Turtle::number (port.maximum) << " ;\n";
    // The designation tells the host that this port is its own on/off switch for the plug-in; the
    // port already carries the inverted sense of the bypass.
    if (port.role == ControlPort::Role::enable)
        text << "        lv2:designation lv2:enabled ;\n";

    // Gathered first because they share one comma-separated statement, which must be left out
    // altogether when there are none.
    juce::StringArray properties;
    switch (port.kind)
    {
        case ControlPort::Kind::toggled:
            properties.add ("lv2:toggled");
            break;
        case ControlPort::Kind::integer:
            properties.add ("lv2:integer");
            break;
        case ControlPort::Kind::enumeration:
            // The choices are numbered 0, 1, 2 and so on, so the port is marked as an integer as
            // well as an enumeration.
            properties.addArray ({"lv2:integer", "lv2:enumeration"});
            break;
        case ControlPort::Kind::continuous:
            break;
    }
    if (port.logarithmic)
        properties.add ("pprops:logarithmic");
    if (!properties.isEmpty())
        text << "        lv2:portProperty " << properties.joinIntoString (", ") << " ;\n";

    // A label with a standard unit refers to it by URI. Any other label on a continuous port gets
    // a unit described in place. Its render text is a printf format, so a percent sign in the
    // label is doubled: "% wet" gives "%f %% wet".
    if (const auto unit = PortLayout::unitUri (port.label); unit.isNotEmpty())
        text << "        units:unit " << uriRef (unit) << " ;\n";
    else if (port.label.isNotEmpty() && port.kind == ControlPort::Kind::continuous)
        text << "        units:unit [\n"
             << "            a units:Unit ;\n"
             << "            rdfs:label " << Turtle::quoted (port.label) << " ;\n"
             << "            units:symbol " << Turtle::quoted (port.label) << " ;\n"
             << "            units:render " << Turtle::quoted ("%f " + port.label.replace ("%", "%%")) << " ;\n"
             << "        ] ;\n";

    // Only enumerations have scale points, so this adds nothing for other kinds.
    for (const auto& point : port.scalePoints)
        text << "        lv2:scalePoint [ rdfs:label " << Turtle::quoted (point.label) << " ; rdf:value " << Turtle::number (point.value)
             << " ] ;\n";
    text << "    ]";
    return text;
}
} // namespace

juce::String Turtle::pluginFileName (const BundleDescription& bundle)
{
    // Only the last extension is replaced: "synth.so" gives "synth.ttl", and "synth.1.so" gives
    // "synth.1.ttl". The manifest's references and the file that write() creates both depend on
    // this one result.
    return bundle.binary.upToLastOccurrenceOf (".", false, false) + ".ttl";
}

juce::String Turtle::number (float value)
{
    // The shortest text that reads back exactly, in positional notation where that is
    // no longer (100, not 1e+02: a reader's pattern may stop at the sign).
    char text[64];
    // One byte is held back for the terminator, because to_chars does not write one. It also
    // ignores the locale, so the decimal point is never a comma.
    const auto end = std::to_chars (text, text + sizeof (text) - 1, value).ptr;
    *end = '\0';
    juce::String result (text);
    // A turtle number without a point or an exponent is an integer.
    if (!result.containsAnyOf (".e"))
        result << ".0";
    return result;
}

juce::String Turtle::quoted (const juce::String& text)
{
    // Backslashes must be doubled first. Done last, that step would also double the ones added for
    // quotes and newlines, and the quote in a"b would end the string early.
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"").replace ("\n", "\\n") + "\"";
}

juce::String Turtle::manifest (const BundleDescription& bundle)
{
    juce::String text;
    // The bundle's file names are written as relative references, which resolve against the
    // manifest's own location, so the bundle can be moved as a folder. rdfs:seeAlso sends the host
    // on to the full description.
    text << "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
         << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
         << "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n\n"
         << uriRef (bundle.uri) << "\n"
         << "    a lv2:Plugin ;\n"
         << "    lv2:binary <" << bundle.binary << "> ;\n"
         << "    rdfs:seeAlso <" << pluginFileName (bundle) << "> .\n";
    // An empty uiUri means a bundle without an editor, and plugin() makes the same test. The
    // editor lives in the same binary as the plug-in.
    if (bundle.uiUri.isNotEmpty())
        text << "\n"
             << uriRef (bundle.uiUri) << "\n"
             << "    a ui:X11UI ;\n"
             << "    ui:binary <" << bundle.binary << "> ;\n"
             << "    rdfs:seeAlso <" << pluginFileName (bundle) << "> .\n";
    return text;
}

// Builds the full description as one long statement about the plug-in, ended by the port list,
// followed by separate statements for the two port groups and the editor.
juce::String Turtle::plugin (const BundleDescription& bundle, const PortLayout& ports)
{
    juce::String text (prefixes);
    // An empty pluginClass leaves just the general lv2:Plugin type; otherwise the class is added
    // with the lv2: prefix, so it must be a class name from the LV2 core vocabulary.
    text << uriRef (bundle.uri) << "\n"
         << "    a lv2:Plugin, doap:Project" << (bundle.pluginClass.isNotEmpty() ? ", lv2:" + bundle.pluginClass : juce::String()) << " ;\n"
         << "    doap:name " << quoted (bundle.name) << " ;\n"
         << "    doap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n"
         << "    doap:maintainer [ a foaf:Organization ; foaf:name " << quoted (bundle.maker) << " ] ;\n"
         << "    lv2:minorVersion " << bundle.minorVersion << " ;\n"
         << "    lv2:microVersion " << bundle.microVersion << " ;\n"
         << "    lv2:optionalFeature lv2:hardRTCapable, opts:options, bufsz:boundedBlockLength, urid:map ;\n"
         << "    opts:supportedOption bufsz:maxBlockLength, bufsz:nominalBlockLength ;\n"
         << "    lv2:extensionData state:interface ;\n";
    // Links the plug-in to the editor node that is defined at the end of the text.
    if (bundle.uiUri.isNotEmpty())
        text << "    ui:ui " << uriRef (bundle.uiUri) << " ;\n";
    text << "    pg:mainInput " << groupUri (bundle, true) << " ;\n"
         << "    pg:mainOutput " << groupUri (bundle, false) << " ;\n";

    // The ports are collected as separate texts so that joining them puts a comma between
    // neighbours and none after the last.
    juce::StringArray portTexts;
    portTexts.add (audioPort (bundle, PortLayout::audioInLeft, true, true, "in_l", "Input L", false));
    portTexts.add (audioPort (bundle, PortLayout::audioInRight, true, false, "in_r", "Input R", true));
    portTexts.add (audioPort (bundle, PortLayout::audioOutLeft, false, true, "out_l", "Output L", false));
    portTexts.add (audioPort (bundle, PortLayout::audioOutRight, false, false, "out_r", "Output R", false));
    {
        juce::String latency;
        // An output port, which needs no default: the plug-in writes its delay here in frames, and
        // the designation and reportsLatency let the host find it without knowing its index.
        latency << "    [\n"
                << "        a lv2:OutputPort, lv2:ControlPort ;\n"
                << "        lv2:index " << (int) PortLayout::latency << " ;\n"
                << "        lv2:symbol \"latency\" ;\n"
                << "        lv2:name \"Latency\" ;\n"
                << "        lv2:minimum 0 ;\n"
                << "        lv2:maximum 192000 ;\n"
                << "        lv2:designation lv2:latency ;\n"
                << "        lv2:portProperty lv2:reportsLatency, lv2:integer, pprops:notOnGUI ;\n"
                << "        units:unit units:frame ;\n"
                << "    ]";
        portTexts.add (latency);
    }
    {
        juce::String freeWheel;
        // The host sets this to 1 while it renders without keeping to real time.
        freeWheel << "    [\n"
                  << "        a lv2:InputPort, lv2:ControlPort ;\n"
                  << "        lv2:index " << (int) PortLayout::freeWheel << " ;\n"
                  << "        lv2:symbol \"freewheel\" ;\n"
                  << "        lv2:name \"Free-wheeling\" ;\n"
                  << "        lv2:default 0 ;\n"
                  << "        lv2:minimum 0 ;\n"
                  << "        lv2:maximum 1 ;\n"
                  << "        lv2:designation lv2:freeWheeling ;\n"
                  << "        lv2:portProperty lv2:toggled, pprops:notOnGUI ;\n"
                  << "    ]";
        portTexts.add (freeWheel);
    }
    // Control i gets port firstControl + i, the same sum PortLayout uses for its parameter table;
    // the third control, i = 2, is port 8. Any other order here would connect hosts to the wrong
    // parameters.
    for (size_t i = 0; i < ports.getControls().size(); ++i)
        portTexts.add (controlPort (PortLayout::firstControl + (std::uint32_t) i, ports.getControls()[i]));
    {
        // The host's tempo and position, for the synced delays; hosts without it
        // leave it unconnected.
        juce::String transport;
        // This port follows the last control, so with ten controls its index is 16. It supports
        // time:Position, the object type that TransportPlayHead::read() looks for.
        transport << "    [\n"
                  << "        a lv2:InputPort, atom:AtomPort ;\n"
                  << "        atom:bufferType atom:Sequence ;\n"
                  << "        atom:supports time:Position ;\n"
                  << "        lv2:index " << (int) ports.getTransportPort() << " ;\n"
                  << "        lv2:symbol \"" << PortLayout::transportSymbol << "\" ;\n"
                  << "        lv2:name \"Transport\" ;\n"
                  << "        lv2:portProperty lv2:connectionOptional ;\n"
                  << "    ]";
        portTexts.add (transport);
    }

    // The full stop ends the statement about the plug-in, so further properties of it have to be
    // added above this point.
    text << "    lv2:port\n"
         << portTexts.joinIntoString (",\n") << " .\n";

    // Group symbols share the ports' namespace; no port is named "in" or "out".
    text << "\n"
         << groupUri (bundle, true) << "\n"
         << "    a pg:InputGroup, pg:StereoGroup ;\n"
         << "    lv2:symbol \"in\" ;\n"
         << "    lv2:name \"Input\" .\n\n"
         << groupUri (bundle, false) << "\n"
         << "    a pg:OutputGroup, pg:StereoGroup ;\n"
         << "    lv2:symbol \"out\" ;\n"
         << "    lv2:name \"Output\" ;\n"
         << "    pg:source " << groupUri (bundle, true) << " .\n";

    // The editor reaches its processor directly; it runs on the host's idle calls
    // where the host gives them, and follows the host's size as the host follows its own.
    if (bundle.uiUri.isNotEmpty())
        text << "\n"
             << uriRef (bundle.uiUri) << "\n"
             << "    a ui:X11UI ;\n"
             << "    lv2:requiredFeature ui:parent, <http://lv2plug.in/ns/ext/instance-access> ;\n"
             << "    lv2:optionalFeature ui:resize, ui:touch, ui:idleInterface ;\n"
             << "    lv2:extensionData ui:idleInterface, ui:resize .\n";
    return text;
}

// Returns false at the first failure and sets error only then. Existing files of the same names
// are replaced.
bool Turtle::write (const juce::File& bundleFolder, const BundleDescription& bundle, const PortLayout& ports, juce::String& error)
{
    // A folder that is already there counts as success, so writing into an existing bundle works.
    if (!bundleFolder.createDirectory())
    {
        error = "could not create " + bundleFolder.getFullPathName();
        return false;
    }
    const auto manifestFile = bundleFolder.getChildFile ("manifest.ttl");
    const auto pluginFile = bundleFolder.getChildFile (pluginFileName (bundle));
    // The arguments ask for UTF-8 without a byte order mark and with "\n" line ends on every
    // platform. If the manifest fails, the plug-in file is not attempted; if only the second
    // fails, the new manifest stays on disk.
    if (!manifestFile.replaceWithText (manifest (bundle), false, false, "\n") || !pluginFile.replaceWithText (plugin (bundle, ports), false, false, "\n"))
    {
        error = "could not write the turtle files into " + bundleFolder.getFullPathName();
        return false;
    }
    return true;
}
} // namespace kelo::lv2
