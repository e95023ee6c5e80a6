// The property stream and bag forms, against hand-laid bytes.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "RCGCOMM/propstream.h"
#include "RCGCOMM/ctlerror.h"

namespace {

using ctl::PropDesc;
using ctl::PropType;
using ctl::PropValue;

// Rows with min 1 and max 0 accept any number; only Zoom is limited, to 0 through 400. The
// defaults −2 and 0xFF0000 appear unchanged in the expected bytes.
constexpr PropDesc kTable[] = {
    {1, "Name", "Name", PropType::Bstr, 0, true, 1, 0, 301, ""},
    {2, "Zoom", "PaintZoom", PropType::I2, 100, false, 0, 400, 356, ""},
    {3, "Count", "Count", PropType::I4, -2, false, 1, 0, 0, ""},
    {4, "Color", "FieldColor", PropType::Color, 0xFF0000, false, 1, 0, 357, ""},
    {5, "Font", "Font", PropType::Font, 0, false, 1, 0, 0, ""},
};
constexpr int kCount = 5;

// Starts from the table's defaults, so Count and Color keep −2 and 0xFF0000, and italic and
// strike-out stay false.
std::vector<PropValue> sample() {
  std::vector<PropValue> v = ctl::ctl_default_values(kTable, kCount);
  v[0].text = u"ID\u5168";  // "ID" and a kanji
  v[1].number = -1;
  v[4].font.face = u"M";
  v[4].font.size = 120000;
  v[4].font.weight = 700;
  v[4].font.charset = 128;
  v[4].font.underline = true;
  return v;
}

// The text count 8 is three UTF-16 units plus the 2-byte terminator; the face count 4 is "M" plus
// its terminator; the size 0x01D4C0 is 120000, which is 12 point at 1/10000 point.
const std::vector<uint8_t> kSampleBytes = {
    0x02, 0x02, 0x00, 0x00,                          // version 0x0202
    0x10, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00,  // extent 16 x 32
    0x08, 0x00, 0x08, 0x00, 0x00, 0x00,              // VT_BSTR, 8 bytes
    'I', 0x00, 'D', 0x00, 0x68, 0x51, 0x00, 0x00,    // "ID" U+5168, NUL
    0x02, 0x00, 0xFF, 0xFF,                          // VT_I2 -1
    0x03, 0x00, 0xFE, 0xFF, 0xFF, 0xFF,              // VT_I4 -2
    0x13, 0x00, 0x00, 0x00, 0xFF, 0x00,              // VT_UI4 0xFF0000
    0x09, 0x00,                                      // VT_DISPATCH font record
    0x04, 0x00, 0x00, 0x00, 'M', 0x00, 0x00, 0x00,   //   face "M"
    0xC0, 0xD4, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,  //   size 12 pt
    0xBC, 0x02, 0x80, 0x00,                          //   weight 700, charset 128
    0x00, 0x01, 0x00,                                //   italic, underline, strike-out
};

TEST(PropertyStream, WritesTheLaidOutBytes) {
  EXPECT_EQ(ctl::ctl_write_stream(kTable, kCount, sample(), 16, 32), kSampleBytes);
}

TEST(PropertyStream, ReadsBackWhatWasWritten) {
  ctl::StreamRead read;
  ASSERT_EQ(ctl::ctl_read_stream(kSampleBytes.data(), kSampleBytes.size(), kTable, kCount, read), 0);
  EXPECT_EQ(read.version, 0x0202u);
  EXPECT_TRUE(read.has_extent);
  EXPECT_EQ(read.cx, 16);
  EXPECT_EQ(read.cy, 32);
  ASSERT_EQ(read.values.size(), 5u);
  EXPECT_EQ(ctl::ctl_write_stream(kTable, kCount, read.values, 16, 32), kSampleBytes);
  EXPECT_EQ(read.values[0].text, u"ID\u5168");
  EXPECT_EQ(read.values[1].number, -1);
  EXPECT_EQ(read.values[4].font.weight, 700);
}

// A null text is written as count 0 with no bytes, after a 12-byte header whose extent is 0 x 0,
// giving 18 bytes. The later stream's version reads as 0x0203, so the type follows at offset 4,
// and its count 4 covers 'A' plus the terminator.
TEST(PropertyStream, NullTextAndLaterVersions) {
  std::vector<PropValue> v = ctl::ctl_default_values(kTable, 1);
  v[0].null_text = true;
  const std::vector<uint8_t> bytes = ctl::ctl_write_stream(kTable, 1, v, 0, 0);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0}));
  ctl::StreamRead read;
  ASSERT_EQ(ctl::ctl_read_stream(bytes.data(), bytes.size(), kTable, 1, read), 0);
  EXPECT_TRUE(read.values[0].null_text);
  // A version above 0x202 has no extent.
  const std::vector<uint8_t> later = {3, 2, 0, 0, 8, 0, 4, 0, 0, 0, 'A', 0, 0, 0};
  ASSERT_EQ(ctl::ctl_read_stream(later.data(), later.size(), kTable, 1, read), 0);
  EXPECT_FALSE(read.has_extent);
  EXPECT_EQ(read.values[0].text, u"A");
}

TEST(PropertyStream, EveryCutKeepsWhatWasReadAndNamesTheFailingRead) {
  // The offsets where each property's variant starts.
  const size_t starts[] = {12, 26, 30, 36, 42, kSampleBytes.size()};
  // Each start is the previous one plus that property's width: 12 is the header, then 26 = 12 + 2
  // + 4 + 8, 30 = 26 + 4, 36 = 30 + 6, and 42 = 36 + 6. Every proper prefix, including the empty
  // one, must fail.
  for (size_t cut = 0; cut < kSampleBytes.size(); ++cut) {
    ctl::StreamRead read;
    EXPECT_EQ(ctl::ctl_read_stream(kSampleBytes.data(), cut, kTable, kCount, read), ctl::STG_E_READFAULT)
        << cut;
    // Counts the properties that end at or before the cut. For example, at cut 29 only 26 ≤ 29, so
    // one value is kept.
    size_t whole = 0;
    while (whole < 5 && starts[whole + 1] <= cut) ++whole;
    EXPECT_EQ(read.values.size(), whole) << cut;
  }
}

TEST(PropertyStream, DamagedData) {
  struct Case {
    std::vector<uint8_t> bytes;
    int hr;
  };
  // Each case uses version 0x0203, so there is no extent and the first variant sits at offset 4.
  // With a one-row table, a failure leaves no value.
  const Case cases[] = {
      // A text whose count passes the data: refused before any allocation.
      {{3, 2, 0, 0, 8, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'A', 0}, ctl::STG_E_READFAULT},
      // An odd byte count.
      {{3, 2, 0, 0, 8, 0, 3, 0, 0, 0, 'A', 0, 0}, ctl::STG_E_READFAULT},
      // A variant of another type than the row's.
      {{3, 2, 0, 0, 3, 0, 1, 0, 0, 0}, ctl::DISP_E_BADVARTYPE},
  };
  for (const Case& c : cases) {
    ctl::StreamRead read;
    EXPECT_EQ(ctl::ctl_read_stream(c.bytes.data(), c.bytes.size(), kTable, 1, read), c.hr);
    EXPECT_TRUE(read.values.empty());
  }
}

TEST(PropertyBag, UnderThePersistedNames) {
  // Only the first four rows, so the font row is left out. QVariantMap orders its keys by name,
  // not by table order. PaintZoom holds −1, outside 0 through 400, so the bag form does not
  // enforce the range.
  const QVariantMap bag = ctl::ctl_write_bag(kTable, 4, sample());
  EXPECT_EQ(bag.keys(), (QStringList{"Count", "FieldColor", "Name", "PaintZoom"}));
  EXPECT_EQ(bag.value("PaintZoom").toInt(), -1);
  EXPECT_EQ(bag.value("FieldColor").toUInt(), 0xFF0000u);
  std::vector<PropValue> back = ctl::ctl_default_values(kTable, 4);
  ASSERT_EQ(ctl::ctl_read_bag(bag, kTable, 4, back), 0);
  // PropValue has no equality, so the round trip is compared through the stream bytes.
  EXPECT_EQ(ctl::ctl_write_stream(kTable, 4, back, 0, 0), ctl::ctl_write_stream(kTable, 4, sample(), 0, 0));
  QVariantMap wrong;
  wrong.insert("PaintZoom", QString("x"));
  EXPECT_EQ(ctl::ctl_read_bag(wrong, kTable, 4, back), ctl::DISP_E_BADVARTYPE);
}

TEST(Colors, WhatTheSystemTranslates) {
  // 0x8000000F is system index 15, within 30, and 0x8000001F is index 31, beyond it. 0x01000000
  // has a high byte that is neither 0 nor 0x80.
  EXPECT_TRUE(ctl::ctl_valid_color(0x00FF0000u));
  EXPECT_TRUE(ctl::ctl_valid_color(0x8000000Fu));
  EXPECT_FALSE(ctl::ctl_valid_color(0x8000001Fu));
  EXPECT_FALSE(ctl::ctl_valid_color(0x01000000u));
}

}  // namespace
