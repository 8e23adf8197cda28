#pragma once
// Constants of the measurement layer format, shared by its writer, its
// reader and the tests that build records by hand.

#include <cstdint>

// The value of "Exif.Photo.MakerNote" begins with this identifier
// ({54F9780D-0A9A-49C0-8888-1FE8E570874A} in its little-endian byte form).
inline constexpr unsigned char kLayerId[16] = {0x0D, 0x78, 0xF9, 0x54, 0x9A, 0x0A, 0xC0, 0x49,
                                               0x88, 0x88, 0x1F, 0xE8, 0xE5, 0x70, 0x87, 0x4A};
// The record that follows begins with this one ({2EA102E1-6BCF-4FAE-90A7-7208805EADE6}).
inline constexpr unsigned char kRecordId[16] = {0xE1, 0x02, 0xA1, 0x2E, 0xCF, 0x6B, 0xAE, 0x4F,
                                                0x90, 0xA7, 0x72, 0x08, 0x80, 0x5E, 0xAD, 0xE6};

// Offsets in the record: resolution (double), shape count (int32), first shape record.
inline constexpr int kResolutionOffset = 48;
inline constexpr int kCountOffset = 56;
inline constexpr int kShapesOffset = 192;
// Every shape record begins with a header of this size.
inline constexpr int kShapeHeaderSize = 197;

// Subtypes of the two-point records (kind 3).
inline constexpr int kSubRect = 0;
inline constexpr int kSubEllipse = 2;
inline constexpr int kSubLine = 3; // line or, with the arrow flag, arrow
inline constexpr int kSubVLine = 4;
inline constexpr int kSubHLine = 5;

// Pen widths beyond this are not ours.
inline constexpr int32_t kMaxPenWidth = 100;
