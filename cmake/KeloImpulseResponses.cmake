# The reverb's fourteen impulse responses are build products: tools/irsynth
# synthesises them (seeded, so every build gets the same bytes) into the build
# tree. Other targets embed them through KELO_IMPULSE_RESPONSE_FILES and wait
# for them with kelo_use_impulse_responses().

# File names, in the order of the resource table.
set(KELO_IMPULSE_RESPONSE_NAMES
    "09_KELO_IR_v2.wav"
    "10_KeloPro_IR_M7_B0R1_v1.wav"
    "12_KeloPro_IR_M7_B0R3_v1.wav"
    "14_KeloPro_IR_M7_B0R5_v1.wav"
    "17_KELO_IR_v2.wav"
    "17_KeloPro_IR_M7_B0R8_v1.wav"
    "19_KELO_IR_v2.wav"
    "20_KELO_IR_v2.wav"
    "22_KELO_IR_v3.wav"
    "23_KELO_IR_v3.wav"
    "KeloPro_SPACE_IR_Ambiance - v1.wav"
    "KeloPro_SPACE_IR_LargeRoom - v1.wav"
    "KeloPro_SPACE_IR_RetroChamber - v1.wav"
    "KeloPro_SPACE_IR_VintageHall - v1.wav")

set(KELO_IMPULSE_RESPONSE_DIR "${CMAKE_BINARY_DIR}/generated/impulse-responses")

set(KELO_IMPULSE_RESPONSE_FILES "")
foreach (_ir_name IN LISTS KELO_IMPULSE_RESPONSE_NAMES)
    list(APPEND KELO_IMPULSE_RESPONSE_FILES "${KELO_IMPULSE_RESPONSE_DIR}/${_ir_name}")
endforeach()

# Makes a target build after the impulse responses have been generated.
function(kelo_use_impulse_responses target)
    add_dependencies(${target} kelo_impulse_responses)
endfunction()
