// AMBIENCE, the outside context check that the recognition library binds
// by name for its context pass: the entries' names and types. Its test
// double (and any stand-in) includes this one copy. (TITLEREAD's entries
// are declared by its stand-in, outside/TITLEREAD/titleread.h.)
//
// Index
//   AMBIENCE   kAmbienceLibrary, kAmbienceWork, kAmbienceKankyou,
//              kAmbienceCandidates, kAmbienceMessageSize, AmbienceWorkFn,
//              AmbienceKankyouFn
#pragma once
#include <cstdint>

// AMBIENCE. Both entries see the qualifying characters of one kind as
// parallel arrays, one element per character; each character's candidate
// list holds kAmbienceCandidates codes and distances, zero-padded. The
// 16-bit flag of a character goes in as 1 when it is rejected; on return
// (flag / 2) mod 4 says what to do with it: 0 nothing, 1 take its first
// code, 2 reject it, 3 reject it and clear its candidates. The check may
// rewrite a character's first code to choose another of its candidates.
inline constexpr const char* kAmbienceLibrary = "AMBIENCE.dll";
inline constexpr const char* kAmbienceWork = "Vesk_Ku_Work";
inline constexpr const char* kAmbienceKankyou = "Vesk_Ku_Kankyou";
inline constexpr uint32_t kAmbienceCandidates = 20;
inline constexpr uint32_t kAmbienceMessageSize = 1024;

extern "C" {
// Answers the size in bytes of the work area that Vesk_Ku_Kankyou needs.
// `codes[i]` is character i's candidate codes; `dimension` the length of
// the feature vectors; `category` the OR of the characters' category
// masks; `half_row` half the first character's image row width in bytes;
// `dictionary` the context's LEXDICE1.dic.
using AmbienceWorkFn = uint32_t (*)(uint32_t count, uint32_t candidates, uint16_t* const* codes,
                                    uint16_t* flags, uint32_t dimension, uint32_t category,
                                    uint32_t half_row, const uint8_t* dictionary);
// The check itself. `distances[i]` is character i's candidate distances
// (32-bit floats, lower is nearer),
// `features[i]` and `images[i]` its feature vector and character image;
// `box_x`, `box_y`, `box_width`, `box_height` its normalised box. `message`
// takes a text of at most `*message_size` bytes and `*message_size` its
// length. Answers 0, or a status whose low byte the library records.
using AmbienceKankyouFn = uint32_t (*)(uint32_t count, uint32_t candidates, uint16_t* const* codes,
                                       const float* const* distances, uint16_t* flags,
                                       uint32_t dimension, const uint8_t* const* features,
                                       uint32_t category, uint32_t half_row,
                                       const uint8_t* const* images, const uint16_t* box_x,
                                       const uint16_t* box_y, const uint16_t* box_width,
                                       const uint16_t* box_height, const uint8_t* dictionary,
                                       uint32_t work_size, void* work, char* message,
                                       uint32_t* message_size);
}
