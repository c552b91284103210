/*
 * Checks that parameter changes made through TargetedUndoManager are undone, redone and merged as
 * steps, that actions without a valid parameter or target are refused, and that
 * TargetedUndoManagerReference passes on the messages of the manager it holds. The fixture aims an
 * undo manager at an initialised processor and attaches ChangeLog to it, so tests can compare both
 * the resulting values and the order in which they were set. Old values are read when an action is
 * built, so the tests build an action right before performing it.
 */
#include "plugin/ChangeMultiParameterAction.h"
#include "plugin/ChangeParameterAction.h"
#include "plugin/TargetedUndoManager.h"
#include "plugin/TargetedUndoManagerReference.h"
#include "plugin/UndoTransactionNames.h"

#include "PresetTestSupport.h"
#include "support/PendingWork.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>

using kelotest::TestProductProcessor;

namespace
{
/** Writes down every value a parameter is set to, in order, as "index=value". */
struct ChangeLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        // Two decimals hide float rounding, so entries compare as text: 0.8f on index 3 becomes
        // "3=0.80".
        entries.add (juce::String (index) + "=" + juce::String (value, 2));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::StringArray entries;
};

class UndoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Emptied before the processor is made, so presets left by an earlier test are gone when
        // it initialises.
        kelotest::clearPresetFolders();
        processor = kelotest::makeInitialisedProcessor();
        undo = std::make_unique<TargetedUndoManager> (processor.get());
        // Added after initialisation, so parameter changes made during it stay out of the log.
        processor->addListener (&log);
        gain = processor->gainParameter->getParameterIndex();
        toggle = processor->switchParameter->getParameterIndex();
        mode = processor->modeParameter->getParameterIndex();
    }

    // Members are destroyed in reverse order, log before processor, so the processor must drop its
    // pointer to the log here.
    void TearDown() override { processor->removeListener (&log); }

    float value (int index) { return processor->getParameters()[index]->getValue(); }

    // Reads the current value as the old one, so an action kept for later would undo to a stale
    // value. The raw pointer is meant for perform, which takes ownership.
    ChangeParameterAction* change (int index, float newValue)
    {
        return new ChangeParameterAction (processor.get(), index, value (index), newValue);
    }

    // Declared before undo so that it is destroyed after it and the manager does not outlive its
    // target.
    std::unique_ptr<TestProductProcessor> processor;
    std::unique_ptr<TargetedUndoManager> undo;
    ChangeLog log;
    int gain = 0, toggle = 0, mode = 0;
};

struct CountingUndoListener : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

// Reports its own deletion through a flag that lives outside it, so the flag can still be read
// afterwards and must outlive the manager.
struct TrackedManager : TargetedUndoManager
{
    TrackedManager (KeloAudioProcessor* p, bool& deletedFlag)
        : TargetedUndoManager (p)
        , deleted (deletedFlag)
    {
    }
    ~TrackedManager() override { deleted = true; }
    bool& deleted;
};
} // namespace

TEST_F (UndoTest, ParameterChangesAreUndoneAndRedoneOnTheTarget)
{
    EXPECT_EQ (undo->getTarget(), processor.get());
    const auto before = value (gain);

    undo->beginNewTransaction (UndoTransactionNames::named (UndoTransactionNames::sliderChange, "Test Gain"));
    ASSERT_TRUE (undo->perform (change (gain, 0.8f)));
    EXPECT_FLOAT_EQ (value (gain), 0.8f);
    EXPECT_EQ (undo->getUndoDescription(), "Slider change Test Gain");
    EXPECT_EQ (log.entries, juce::StringArray (juce::String (gain) + "=0.80")) << "host and listeners are told";

    ASSERT_TRUE (undo->undo());
    EXPECT_FLOAT_EQ (value (gain), before);
    ASSERT_TRUE (undo->redo());
    EXPECT_FLOAT_EQ (value (gain), 0.8f);

    ChangeParameterAction action (processor.get(), gain, 0.1f, 0.2f);
    // juce::UndoManager drops old transactions when the stored units pass its limit. Actions of
    // size 0 add nothing to that total, so parameter changes do not push older steps out.
    EXPECT_EQ (action.getSizeInUnits(), 0);
    EXPECT_EQ (ChangeMultiParameterAction (processor.get()).getSizeInUnits(), 0);
}

TEST_F (UndoTest, SuccessiveChangesOfOneParameterCoalesceIntoOneStep)
{
    const auto before = value (gain);
    undo->beginNewTransaction ("drag");

    // The gain climbs from 0.05 to 0.5. The merged action has to keep the first old value and the
    // last new one, which the undo and redo below confirm.
    for (int i = 1; i <= 10; ++i)
        undo->perform (change (gain, 0.05f * (float) i));

    EXPECT_EQ (undo->getNumActionsInCurrentTransaction(), 1);

    // Another parameter in the same transaction stays a separate action.
    undo->perform (change (toggle, 1.0f));
    EXPECT_EQ (undo->getNumActionsInCurrentTransaction(), 2);

    undo->beginNewTransaction ("second drag");
    undo->perform (change (gain, 0.9f));

    // The first undo takes back only the second drag, 0.9 to 0.5; the next takes back the ten gain
    // changes and the toggle together.
    ASSERT_TRUE (undo->undo());
    EXPECT_FLOAT_EQ (value (gain), 0.5f);
    ASSERT_TRUE (undo->undo());
    EXPECT_FLOAT_EQ (value (gain), before);
    EXPECT_FLOAT_EQ (value (toggle), 0.0f);
    EXPECT_FALSE (undo->canUndo());
    ASSERT_TRUE (undo->redo());
    EXPECT_FLOAT_EQ (value (gain), 0.5f);
    EXPECT_FLOAT_EQ (value (toggle), 1.0f);
}

TEST_F (UndoTest, MultiParameterChangesCoalesceOnlyInTheSameOrder)
{
    // Old values are read while the action is being built, before any of its changes apply, so a
    // parameter listed twice would record the same old value both times.
    auto multi = [this] (std::initializer_list<std::pair<int, float>> changes)
    {
        auto* action = new ChangeMultiParameterAction (processor.get());
        for (auto [index, v] : changes)
            action->addChange (index, value (index), v);
        return action;
    };

    undo->beginNewTransaction ("same order");
    undo->perform (multi ({{gain, 0.2f}, {toggle, 1.0f}}));
    undo->perform (multi ({{gain, 0.3f}, {toggle, 0.0f}}));
    EXPECT_EQ (undo->getNumActionsInCurrentTransaction(), 1);

    undo->beginNewTransaction ("other order");
    // Starts from gain 0.3 and toggle 0. The reversed order and the single change each stay
    // separate, so the gain goes 0.4, 0.6, 0.7 in three actions.
    undo->perform (multi ({{gain, 0.4f}, {toggle, 1.0f}}));
    undo->perform (multi ({{toggle, 0.0f}, {gain, 0.6f}}));
    undo->perform (change (gain, 0.7f)); // the other kind never merges
    EXPECT_EQ (undo->getNumActionsInCurrentTransaction(), 3);

    // Undo sets the old values in the order they were recorded.
    undo->beginNewTransaction ("ordered");
    undo->perform (multi ({{toggle, 1.0f}, {gain, 0.25f}, {mode, 1.0f}}));
    // Cleared after performing, so the log holds only what the undo sets.
    log.entries.clear();
    ASSERT_TRUE (undo->undo());
    const juce::StringArray expected{juce::String (toggle) + "=0.00", juce::String (gain) + "=0.70", juce::String (mode) + "=0.00"};
    EXPECT_EQ (log.entries, expected);

    // Undoes "other order" from its last action to its first, gain 0.7 to 0.6 to 0.4 to 0.3, and
    // then "same order", which brings back the default 0 dB, 0.5 in the range -24 to 24.
    ASSERT_TRUE (undo->undo());
    ASSERT_TRUE (undo->undo());
    EXPECT_FLOAT_EQ (value (gain), 0.5f);
    EXPECT_FLOAT_EQ (value (toggle), 0.0f);
}

TEST_F (UndoTest, ActionsWithAnOutOfRangeIndexOrNoTargetDoNothing)
{
    const auto count = processor->getParameters().size();

    // One index below the first, the first one past the end, and one far beyond it.
    for (int bad : {-1, count, count + 100})
    {
        SCOPED_TRACE (bad);
        undo->beginNewTransaction ("bad");
        EXPECT_FALSE (undo->perform (new ChangeParameterAction (processor.get(), bad, 0.0f, 1.0f)));

        auto* multi = new ChangeMultiParameterAction (processor.get());
        // The valid change comes first: if indices were checked only as each change was applied,
        // the gain would already be 0.9 when the bad one failed, and the log would show it.
        multi->addChange (gain, value (gain), 0.9f);
        multi->addChange (bad, 0.0f, 1.0f);
        EXPECT_FALSE (undo->perform (multi));

        ChangeParameterAction direct (processor.get(), bad, 0.0f, 1.0f);
        // Called directly, because the manager does not keep an action whose perform failed and so
        // would never undo it.
        EXPECT_FALSE (direct.undo());
    }

    EXPECT_FALSE (undo->canUndo());
    EXPECT_TRUE (log.entries.isEmpty()) << "not even the valid part of a multi change";

    ChangeParameterAction orphan (nullptr, gain, 0.0f, 1.0f);
    EXPECT_FALSE (orphan.perform());
    EXPECT_FALSE (orphan.undo());
}

TEST_F (UndoTest, ReferenceFollowsTheManagerItHolds)
{
    TargetedUndoManagerReference reference;
    CountingUndoListener listener;
    reference.addChangeListener (&listener);

    bool firstDeleted = false;
    auto* first = new TrackedManager (processor.get(), firstDeleted);
    // The true hands over ownership, which is why the test does not delete this manager; the later
    // one lives on the stack and is lent with false.
    reference.setManager (first, true);
    EXPECT_EQ (reference.getManager(), first);
    // Change messages are asynchronous, so the count moves only once the pending work is
    // delivered.
    kelotest::deliverPendingWork();
    EXPECT_EQ (listener.changes, 1);

    first->beginNewTransaction ("step");
    first->perform (change (gain, 0.9f));
    kelotest::deliverPendingWork();
    EXPECT_GE (listener.changes, 2) << "the held manager's own changes are passed on";

    // Replacing an owned manager deletes it; its later messages no longer arrive.
    TargetedUndoManager second (processor.get());
    listener.changes = 0;
    reference.setManager (&second, false);
    EXPECT_TRUE (firstDeleted);
    kelotest::deliverPendingWork();
    EXPECT_EQ (listener.changes, 1);

    // Lets go of second while it still exists; being declared later, it is destroyed before the
    // reference.
    reference.setManager (nullptr, false);
    kelotest::deliverPendingWork();
    // Reset after delivery, so a message caused by letting go of the manager is not counted.
    listener.changes = 0;
    second.beginNewTransaction ("unheard");
    second.perform (change (gain, 0.1f));
    kelotest::deliverPendingWork();
    EXPECT_EQ (listener.changes, 0);

    reference.removeChangeListener (&listener);
}

// Spells the texts out in full, so a changed word or separator fails here. named puts a space
// between the constant and the name; EQ point texts then add the separator and the point's name.
TEST (UndoTransactionNames, AreTheEditorsTexts)
{
    using namespace UndoTransactionNames;
    EXPECT_EQ (named (sliderChange, "Air Amount"), "Slider change Air Amount");
    EXPECT_EQ (named (buttonChange, "Air Mode"), "Button change Air Mode");
    EXPECT_EQ (named (editableParamValueChange, "Gate"), "EditableParamValue change Gate");
    EXPECT_EQ (named (modeSelectorChange, "Mode"), "ModuleDisplay mode selector change Mode");
    EXPECT_EQ (named (previousModeChange, "Mode"), "ModuleDisplay::prevModeButton change Mode");
    EXPECT_EQ (named (nextModeChange, "Mode"), "ModuleDisplay::nextModeButton change Mode");
    EXPECT_STREQ (soloChange, "ModuleDisplay::soloButton change solo");
    EXPECT_EQ (named (dragEQPoint, "Tone Low Freq") + eqPointNameSeparator + "Tone Low", "Drag EQ point Tone Low Freq / Tone Low");
    EXPECT_EQ (named (resetEQPoint, "A") + eqPointNameSeparator + "B", "Reset EQ point A / B");
    EXPECT_EQ (named (selectPreset, "Warm"), "Select preset Warm");
    EXPECT_EQ (named (loadAdjacentPreset, "Warm"), "Load prev preset: Warm");
}
