// The property stream's one writer and one reader, the property bag, and
// the Qt forms of property values (propstream.h).
#include "RCGCOMM/propstream.h"

#include <cstring>

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>

#include "RCGCOMM/ctlerror.h"
#include "platform/bytes.h"

namespace ctl {
namespace {

// A null text is written as a zero byte count alone; any other counts its terminator, so "ab" is
// written as 6 then 'a', 'b', 0.
void write_text(plat::ByteWriter& w, bool null_text, const std::u16string& text) {
  if (null_text) {
    w.le32(0);
    return;
  }
  w.le32(static_cast<uint32_t>((text.size() + 1) * 2));
  for (char16_t c : text) w.le16(static_cast<uint16_t>(c));
  w.le16(0);
}

// A text value: its byte count, then the UTF-16LE text with its terminator.
int read_text(plat::ByteReader& r, bool& null_text, std::u16string& text) {
  uint32_t bytes = 0;
  if (!r.le32(bytes)) return STG_E_READFAULT;
  text.clear();
  // A zero count reads back as a null text, distinct from an empty one, which is written with
  // count 2 and only its terminator.
  null_text = bytes == 0;
  if (bytes == 0) return S_OK;
  // Checked against what is left before anything is allocated.
  if (bytes > r.left()) return STG_E_READFAULT;
  if (bytes % 2 != 0) return STG_E_READFAULT;
  const size_t units = bytes / 2;
  text.reserve(units - 1);
  for (size_t i = 0; i < units; ++i) {
    uint16_t c = 0;
    if (!r.le16(c)) return STG_E_READFAULT;
    // Every unit is consumed but the last is dropped as the terminator whatever it holds: a count
    // of 6 yields two characters.
    if (i + 1 < units) text.push_back(static_cast<char16_t>(c));
  }
  // A text ends at its first NUL, as a BSTR read by length would be shown.
  const size_t nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  return S_OK;
}

void write_value(plat::ByteWriter& w, const PropValue& v, PropType type) {
  // Each value starts with its 16-bit type tag, which read_value checks against the table.
  w.le16(static_cast<uint16_t>(type));
  switch (type) {
    case PropType::I2:
      // I2 keeps only 16 bits: 70000 is written as 4464.
      w.le16(static_cast<uint16_t>(static_cast<int16_t>(v.number)));
      break;
    case PropType::I4:
    case PropType::Color:
      w.le32(static_cast<uint32_t>(v.number));
      break;
    case PropType::Bstr:
      write_text(w, v.null_text, v.text);
      break;
    case PropType::Font:
      // A font is its face text (never null), a 64-bit size, 16-bit weight and charset, and one
      // byte each for italic, underline and strike.
      write_text(w, false, v.font.face);
      w.le64(static_cast<uint64_t>(v.font.size));
      w.le16(static_cast<uint16_t>(v.font.weight));
      w.le16(static_cast<uint16_t>(v.font.charset));
      w.u8(v.font.italic ? 1 : 0);
      w.u8(v.font.underline ? 1 : 0);
      w.u8(v.font.strike ? 1 : 0);
      break;
  }
}

int read_value(plat::ByteReader& r, PropType type, PropValue& v) {
  uint16_t vt = 0;
  if (!r.le16(vt)) return STG_E_READFAULT;
  // A tag differing from the table's type is rejected, so a stream reads only with a table of the
  // shape it was written with.
  if (vt != static_cast<uint16_t>(type)) return DISP_E_BADVARTYPE;
  v.type = type;
  switch (type) {
    case PropType::I2: {
      uint16_t x = 0;
      if (!r.le16(x)) return STG_E_READFAULT;
      // I2 is sign-extended: 0xFFFF reads as -1.
      v.number = static_cast<int16_t>(x);
      return S_OK;
    }
    case PropType::I4:
    case PropType::Color: {
      uint32_t x = 0;
      if (!r.le32(x)) return STG_E_READFAULT;
      v.number = static_cast<int32_t>(x);
      return S_OK;
    }
    case PropType::Bstr:
      return read_text(r, v.null_text, v.text);
    case PropType::Font: {
      bool null_face = false;
      // A null face reads back as an empty face.
      int hr = read_text(r, null_face, v.font.face);
      if (hr != S_OK) return hr;
      uint64_t size = 0;
      uint16_t weight = 0, charset = 0;
      uint8_t italic = 0, underline = 0, strike = 0;
      if (!r.le64(size) || !r.le16(weight) || !r.le16(charset) || !r.u8(italic) || !r.u8(underline) ||
          !r.u8(strike)) {
        return STG_E_READFAULT;
      }
      v.font.size = static_cast<int64_t>(size);
      v.font.weight = static_cast<int16_t>(weight);
      v.font.charset = static_cast<int16_t>(charset);
      // Any nonzero flag byte reads as true.
      v.font.italic = italic != 0;
      v.font.underline = underline != 0;
      v.font.strike = strike != 0;
      return S_OK;
    }
  }
  return DISP_E_BADVARTYPE;
}

}  // namespace

std::vector<PropValue> ctl_default_values(const PropDesc* table, int count) {
  std::vector<PropValue> values;
  for (int i = 0; i < count; ++i) {
    PropValue v;
    v.type = table[i].type;
    // Each default takes the table's number; text and font parts keep PropValue's own defaults.
    v.number = table[i].def;
    values.push_back(v);
  }
  return values;
}

std::vector<uint8_t> ctl_write_stream(const PropDesc* table, int count, const std::vector<PropValue>& values,
                                      int32_t cx, int32_t cy) {
  plat::ByteWriter w;
  w.le32(kStreamVersion);
  w.le32(static_cast<uint32_t>(cx));
  w.le32(static_cast<uint32_t>(cy));
  for (int i = 0; i < count; ++i) {
    // Rows beyond `values` are written from the table's default, so the stream always carries
    // `count` values.
    const PropValue fallback{table[i].type, table[i].def, false, {}, {}};
    write_value(w, static_cast<size_t>(i) < values.size() ? values[i] : fallback, table[i].type);
  }
  return std::move(w.bytes());
}

int ctl_read_stream(const uint8_t* data, size_t size, const PropDesc* table, int count, StreamRead& out) {
  // `out` is reset first, and on failure keeps only the values read whole before it.
  out = StreamRead{};
  // Null data is read as empty, which fails at the version.
  plat::ByteReader r(data, data != nullptr ? size : 0);
  if (!r.le32(out.version)) return STG_E_READFAULT;
  // Only versions up to kStreamVersion carry the extent; for a newer version the values follow the
  // version word directly.
  if (out.version <= kStreamVersion) {
    uint32_t cx = 0, cy = 0;
    if (!r.le32(cx) || !r.le32(cy)) return STG_E_READFAULT;
    out.has_extent = true;
    out.cx = static_cast<int32_t>(cx);
    out.cy = static_cast<int32_t>(cy);
  }
  for (int i = 0; i < count; ++i) {
    PropValue v;
    const int hr = read_value(r, table[i].type, v);
    if (hr != S_OK) return hr;
    out.values.push_back(std::move(v));
  }
  return S_OK;
}

QVariant ctl_to_variant(const PropValue& value) {
  switch (value.type) {
    case PropType::I2:
    case PropType::I4:
      return QVariant(value.number);
    case PropType::Color:
      return QVariant(static_cast<uint>(value.number));
    case PropType::Bstr:
      return value.null_text ? QVariant(QString()) : QVariant(QString::fromStdU16String(value.text));
    case PropType::Font:
      // Fonts have no variant form and give an invalid QVariant.
      break;
  }
  return QVariant();
}

PropValue ctl_from_variant(PropType type, const QVariant& value) {
  PropValue v;
  v.type = type;
  switch (type) {
    case PropType::I2:
      // Out-of-range numbers wrap to 16 bits, e.g. 70000 becomes 4464.
      v.number = static_cast<int16_t>(value.toInt());
      break;
    case PropType::I4:
      v.number = value.toInt();
      break;
    case PropType::Color:
      v.number = static_cast<int32_t>(value.toUInt());
      break;
    case PropType::Bstr: {
      const QString text = value.toString();
      // A null QString stays a null text; an empty one becomes empty non-null text.
      v.null_text = text.isNull();
      v.text = text.toStdU16String();
      break;
    }
    case PropType::Font:
      break;
  }
  return v;
}

QVariantMap ctl_write_bag(const PropDesc* table, int count, const std::vector<PropValue>& values) {
  QVariantMap bag;
  // Keys are the persisted names; writing stops at the shorter of the table and `values`.
  for (int i = 0; i < count && static_cast<size_t>(i) < values.size(); ++i) {
    bag.insert(QString::fromLatin1(table[i].persisted), ctl_to_variant(values[i]));
  }
  return bag;
}

int ctl_read_bag(const QVariantMap& bag, const PropDesc* table, int count, std::vector<PropValue>& values) {
  // `values` is only grown, so rows the bag lacks keep what they held, or a default PropValue when
  // newly added.
  if (values.size() < static_cast<size_t>(count)) values.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto it = bag.constFind(QString::fromLatin1(table[i].persisted));
    if (it == bag.constEnd()) continue;
    const QVariant& v = *it;
    const bool text = table[i].type == PropType::Bstr;
    // Text rows require a QString, and other rows reject one and must convert to an integer; the
    // first mismatch returns with earlier rows already updated.
    if (text != (v.typeId() == QMetaType::QString)) return DISP_E_BADVARTYPE;
    bool ok = true;
    if (!text) v.toLongLong(&ok);
    if (!ok) return DISP_E_BADVARTYPE;
    values[static_cast<size_t>(i)] = ctl_from_variant(table[i].type, v);
  }
  return S_OK;
}

int ctl_read_properties(QObject* object, const PropDesc* table, int count, std::vector<PropValue>& values) {
  values.clear();
  const QMetaObject* meta = object->metaObject();
  for (int i = 0; i < count; ++i) {
    // Properties are looked up by the table's name, not its persisted name; an unknown one stops
    // the read with earlier values kept.
    const int index = meta->indexOfProperty(table[i].name);
    if (index < 0) return DISP_E_UNKNOWNNAME;
    values.push_back(ctl_from_variant(table[i].type, meta->property(index).read(object)));
  }
  return S_OK;
}

const PropDesc* ctl_find_property(const PropDesc* table, int count, const char* name) {
  for (int i = 0; i < count; ++i) {
    // Names compare case-sensitively; the first match wins.
    if (std::strcmp(table[i].name, name) == 0) return &table[i];
  }
  return nullptr;
}

bool ctl_valid_color(uint32_t color) {
  // Top byte zero is a plain RGB colour; top byte 0x80 with an index up to 30 is also accepted, so
  // 0x80000005 passes while 0x8000001F and 0x01000000 fail.
  if ((color & 0xFF000000u) == 0) return true;
  return (color & 0xFF000000u) == 0x80000000u && (color & 0x00FFFFFFu) <= 30;
}

}  // namespace ctl
