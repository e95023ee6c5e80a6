// RRMan reached by name, as a host reaches it: created through its class
// object, driven with setProperty and invokeMethod, its HRESULT, retcode
// and last-call record checked. The page and result are generated; the
// editors are the recording CHARFIX and MARKFIX doubles.
#include <dirent.h>

#include <memory>
#include <string>
#include <vector>

#include <QMetaObject>
#include <QWidget>
#include <gtest/gtest.h>

#include "OCX/RRLIB/RcgResult.h"
#include "RCGCOMM/rcgcomm.h"
#include "RCGCOMM/tests/ctltest.h"
#include "platform/files.h"
#include "testkit/reviewpage.h"
#include "testkit/sandbox.h"

namespace {

// Goes through the registered class factory, as a host would, and returns a new control; the tests
// take ownership through unique_ptr.
QObject* create(const char* clsid, QWidget* parent = nullptr) {
  ctltest::app();
  CInstanceClassFactory* factory = nullptr;
  EXPECT_EQ(CtlGetClassObject(clsid, &factory), 0);
  QObject* made = nullptr;
  EXPECT_EQ(factory->CreateInstance(parent, nullptr, &made), 0);
  return made;
}

// Both members start at -1 in every helper, so a call that never sets the HRESULT or the retcode
// stays visible as -1.
struct Ret {
  int hr;
  short code;
};

QByteArray bytes(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}
QByteArray text(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }
// Turns a Shift-JIS fixture text into the QString the control's automation methods take.
QString q(const std::string& sjis) { return ctl::ctl_qstring(sjis); }

Ret set_page(QObject* rr, const QByteArray& image, const QByteArray& recog, short mode = 0) {
  Ret r{-1, -1};
  // With DirectConnection the call runs synchronously, and its results land in r before the
  // return. invokeMethod returns false when no method matches these argument types, and
  // EXPECT_TRUE catches that.
  EXPECT_TRUE(QMetaObject::invokeMethod(rr, "SetPage", Qt::DirectConnection, Q_RETURN_ARG(int, r.hr),
                                        Q_ARG(QByteArray, image), Q_ARG(QByteArray, recog), Q_ARG(short, mode),
                                        Q_ARG(short&, r.code)));
  return r;
}

Ret call0(QObject* rr, const char* method) {
  Ret r{-1, -1};
  EXPECT_TRUE(QMetaObject::invokeMethod(rr, method, Qt::DirectConnection, Q_RETURN_ARG(int, r.hr),
                                        Q_ARG(short&, r.code)));
  return r;
}

Ret field_call(QObject* rr, const char* method, const QString& field) {
  Ret r{-1, -1};
  EXPECT_TRUE(QMetaObject::invokeMethod(rr, method, Qt::DirectConnection, Q_RETURN_ARG(int, r.hr),
                                        Q_ARG(QString, field), Q_ARG(short&, r.code)));
  return r;
}

Ret set_text(QObject* rr, const QString& field, const QString& value) {
  Ret r{-1, -1};
  EXPECT_TRUE(QMetaObject::invokeMethod(rr, "SetFieldText", Qt::DirectConnection, Q_RETURN_ARG(int, r.hr),
                                        Q_ARG(QString, field), Q_ARG(QString, value), Q_ARG(short&, r.code)));
  return r;
}

Ret get_text(QObject* rr, const QString& field, QString& value) {
  Ret r{-1, -1};
  EXPECT_TRUE(QMetaObject::invokeMethod(rr, "GetFieldText", Qt::DirectConnection, Q_RETURN_ARG(int, r.hr),
                                        Q_ARG(QString, field), Q_ARG(QString&, value), Q_ARG(short&, r.code)));
  return r;
}

Ret set_status(QObject* rr, const QString& field, short status) {
  Ret r{-1, -1};
  EXPECT_TRUE(QMetaObject::invokeMethod(rr, "SetFieldStatus", Qt::DirectConnection, Q_RETURN_ARG(int, r.hr),
                                        Q_ARG(QString, field), Q_ARG(short, status), Q_ARG(short&, r.code)));
  return r;
}

Ret set_numbering(QObject* rr, const QString& n) {
  Ret r{-1, -1};
  EXPECT_TRUE(QMetaObject::invokeMethod(rr, "SetNumberingID", Qt::DirectConnection, Q_RETURN_ARG(int, r.hr),
                                        Q_ARG(QString, n), Q_ARG(short&, r.code)));
  return r;
}

Ret get_numbering(QObject* rr, QString& n) {
  Ret r{-1, -1};
  EXPECT_TRUE(QMetaObject::invokeMethod(rr, "GetNumberingID", Qt::DirectConnection, Q_RETURN_ARG(int, r.hr),
                                        Q_ARG(QString&, n), Q_ARG(short&, r.code)));
  return r;
}

Ret recog_data(QObject* rr, QByteArray& out, int& size) {
  Ret r{-1, -1};
  EXPECT_TRUE(QMetaObject::invokeMethod(rr, "GetRecogData", Qt::DirectConnection, Q_RETURN_ARG(int, r.hr),
                                        Q_ARG(QByteArray&, out), Q_ARG(int&, size), Q_ARG(short&, r.code)));
  return r;
}

Ret image_data(QObject* rr, const QString& field, QByteArray& out, int& size) {
  Ret r{-1, -1};
  EXPECT_TRUE(QMetaObject::invokeMethod(rr, "GetImageData", Qt::DirectConnection, Q_RETURN_ARG(int, r.hr),
                                        Q_ARG(QString, field), Q_ARG(QByteArray&, out), Q_ARG(int&, size),
                                        Q_ARG(short&, r.code)));
  return r;
}

// The result text a second, direct parse gives after `edit`.
std::string expected_text(const std::string& source, void (*edit)(CRcgResult&)) {
  CRcgResult result;
  short line = 0, column = 0;
  // The direct parse must succeed; line and column receive the error position when it does not.
  EXPECT_EQ(result.Analyze(source.c_str(), &line, &column), 0);
  // A null edit compares against the text exactly as parsed, as in the "none" case.
  if (edit != nullptr) edit(result);
  String out;
  result.WriteString(&out);
  // The length comes from GetLength rather than a NUL search, so the whole written text is
  // compared.
  return std::string(static_cast<const char*>(out), out.GetLength());
}

// GetRecogData's two calls: one byte short, then exactly.
std::string recog_text(QObject* rr) {
  // Starting from size 1, the first refusal reports the needed size. If the text were 999 bytes,
  // needed would be 1000: a buffer of 999 is still refused and leaves out empty, while 1000
  // succeeds and ends in the NUL that is stripped on return.
  QByteArray out;
  int size = 1;
  Ret r = recog_data(rr, out, size);
  EXPECT_EQ(r.code, 1027);
  const int needed = size;
  size = needed - 1;
  r = recog_data(rr, out, size);
  EXPECT_EQ(r.code, 1027);
  EXPECT_EQ(size, needed);
  EXPECT_TRUE(out.isEmpty());
  r = recog_data(rr, out, size);
  EXPECT_EQ(r.hr, 0);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(size, needed);
  EXPECT_EQ(out.size(), needed);
  EXPECT_EQ(out.back(), '\0');
  return std::string(out.constData(), static_cast<size_t>(out.size()) - 1);
}

// Every lookup uses page 0, the only page the fixture's result has.
CRRField* field_of(CRcgResult& r, const std::string& name) { return r.m_pages.GetAt(0)->FindField(name.c_str()); }

class RRManTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctltest::app();
    page_ = testkit::review::make_page();
    // The double logs are global per library name, so they are cleared here; each test then sees
    // only the calls it causes.
    ctltest::double_log("CHARFIX.dll").clear();
    ctltest::double_log("MARKFIX.dll").clear();
  }
  testkit::Sandbox sandbox_;
  testkit::review::Page page_;
};

TEST_F(RRManTest, RecogDataEqualsTheDirectEdit) {
  struct Case {
    const char* what;
    std::function<Ret(QObject*)> call;
    void (*edit)(CRcgResult&);
  };
  const std::string name = testkit::review::name_field();
  const Case cases[] = {
      {"none", [](QObject*) { return Ret{0, 0}; }, nullptr},
      {"SetFieldText",
       [&](QObject* rr) { return set_text(rr, q(name), q(testkit::review::kanji_text())); },
       [](CRcgResult& r) {
         // Replaces all three name characters, starting at index 0, with the three-character kanji
         // text.
         CRRField* f = field_of(r, testkit::review::name_field());
         f->ChangeString(0, 3, testkit::review::kanji_text().c_str());
       }},
      {"SetFieldStatus 3", [](QObject* rr) { return set_status(rr, "ZIP", 3); },
       [](CRcgResult& r) {
         CRRField* f = field_of(r, "ZIP");
         // GetTail is the last index, so the loop is inclusive. The case expects status 3 to set
         // every character to 1 and the field itself to 2.
         for (int i = 0; i <= f->GetChars()->GetTail(); ++i) f->GetChars()->GetAt(i)->PutStatus(1);
         f->PutStatus(2);
       }},
      {"DeleteCandidate", [](QObject* rr) { return call0(rr, "DeleteCandidate"); },
       [](CRcgResult& r) { r.DeleteCandidate(); }},
      {"SetNumberingID", [](QObject* rr) { return set_numbering(rr, "N-77"); },
       [](CRcgResult& r) { r.m_pages.GetAt(0)->PutNumbering(String("N-77")); }},
  };
  for (const Case& c : cases) {
    // A fresh control for each case keeps one case's edit out of the next case's expected text.
    std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
    Ret r = set_page(rr.get(), QByteArray(), text(page_.result));
    ASSERT_EQ(r.hr, 0);
    ASSERT_EQ(r.code, 0);
    r = c.call(rr.get());
    EXPECT_EQ(r.hr, 0) << c.what;
    EXPECT_EQ(r.code, 0) << c.what;
    EXPECT_EQ(ctl::ctl_last_call().hresult, 0);
    // Equality with a second, independent parse plus the same library edit shows the control
    // changed only what the method names.
    EXPECT_EQ(recog_text(rr.get()), expected_text(page_.result, c.edit)) << c.what;
  }
}

TEST_F(RRManTest, FieldStatusThreeReadsBackAsThree) {
  std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
  set_page(rr.get(), QByteArray(), text(page_.result));
  // ZIP's REJECT character makes the field read 1 at first. Status 3 is then accepted and read
  // back, 4 and -1 are refused with 5, and an unknown field gives 1028.
  EXPECT_EQ(field_call(rr.get(), "GetFieldStatus", "ZIP").code, 1);  // a REJECT character shows
  EXPECT_EQ(set_status(rr.get(), "ZIP", 3).code, 0);
  EXPECT_EQ(field_call(rr.get(), "GetFieldStatus", "ZIP").code, 3);
  EXPECT_EQ(set_status(rr.get(), "ZIP", 4).code, 5);
  EXPECT_EQ(set_status(rr.get(), "ZIP", -1).code, 5);
  EXPECT_EQ(set_status(rr.get(), "NOPE", 0).code, 1028);
}

TEST_F(RRManTest, WithoutResultOrImage) {
  std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
  QString out;
  QByteArray data;
  int size = 100;
  // With neither a result nor an image, result methods answer 1025 and image methods answer 1026.
  // The refusals at 543 and 546 also reset size to 0, so a caller does not keep its old buffer
  // size.
  EXPECT_EQ(get_text(rr.get(), "ZIP", out).code, 1025);
  EXPECT_EQ(field_call(rr.get(), "GetFieldStatus", "ZIP").code, 1025);
  EXPECT_EQ(call0(rr.get(), "GetPageStatus").code, 1025);
  EXPECT_EQ(call0(rr.get(), "LogicalCheck").code, 1025);
  EXPECT_EQ(set_numbering(rr.get(), "X").code, 1025);
  EXPECT_EQ(image_data(rr.get(), "", data, size).code, 1026);
  EXPECT_EQ(size, 0);
  size = 5;
  EXPECT_EQ(recog_data(rr.get(), data, size).code, 1025);
  EXPECT_EQ(size, 0);
  // A result without an image: the numbering is the result's.
  set_page(rr.get(), QByteArray(), text(page_.result));
  EXPECT_EQ(image_data(rr.get(), "ZIP", data, size).code, 1026);
  EXPECT_EQ(set_numbering(rr.get(), "ABC").code, 0);
  EXPECT_EQ(get_numbering(rr.get(), out).code, 0);
  EXPECT_EQ(out, "ABC");
  // Mode other than 0 changes nothing.
  EXPECT_EQ(set_page(rr.get(), QByteArray(), QByteArray("x"), 1).code, 5);
  EXPECT_EQ(get_numbering(rr.get(), out).code, 0);
}

TEST_F(RRManTest, NumberingKeepsTwentyBytesAndWholeCharacters) {
  std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
  set_page(rr.get(), QByteArray(), text(page_.result));
  struct Case {
    QString in;
    std::string kept;
  };
  // The cut is 20 bytes. With 19 'b' plus a two-byte character, the character would end at byte
  // 21, so it is dropped and 19 bytes remain. With 18 'c' plus the same character, it ends exactly
  // at byte 20 and is kept whole.
  const Case cases[] = {
      {QString(25, QChar('a')), std::string(20, 'a')},
      {QString(19, QChar('b')) + QString::fromUtf8(u8"\u5168"), std::string(19, 'b')},
      {QString(18, QChar('c')) + QString::fromUtf8(u8"\u5168"), std::string(18, 'c') + "\x91\x53"},
  };
  for (const Case& c : cases) {
    QString back;
    EXPECT_EQ(set_numbering(rr.get(), c.in).code, 0);
    EXPECT_EQ(get_numbering(rr.get(), back).code, 0);
    std::string sjis;
    ASSERT_TRUE(ctl::ctl_sjis(back, sjis));
    EXPECT_EQ(sjis, c.kept);
  }
}

TEST_F(RRManTest, TextsThatShiftJisCannotHoldChangeNothing) {
  std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
  set_page(rr.get(), QByteArray(), text(page_.result));
  const std::string before = recog_text(rr.get());
  // The emoji has no Shift-JIS form. As a value it is refused with 5; as a field name it matches
  // no field and gives 1028.
  const QString emoji = QString::fromUtf8(u8"\U0001F600");
  EXPECT_EQ(set_text(rr.get(), "ZIP", emoji).code, 5);
  EXPECT_EQ(set_numbering(rr.get(), emoji).code, 5);
  EXPECT_EQ(set_text(rr.get(), emoji, "1").code, 1028);
  EXPECT_EQ(field_call(rr.get(), "GetFieldStatus", emoji).code, 1028);
  // This passes if either setProperty fails or the last-call record holds a nonzero HRESULT; the
  // next line pins that HRESULT down.
  EXPECT_FALSE(rr->setProperty("Identifier", emoji) && ctl::ctl_last_call().hresult == 0);
  EXPECT_EQ(ctl::ctl_last_call().hresult, ctl::CTL_E_INVALIDPROPERTYVALUE);
  // The refused calls left the result text byte-for-byte as before.
  EXPECT_EQ(recog_text(rr.get()), before);
}

TEST_F(RRManTest, LogicalCheckReportsTheFailedCheck) {
  std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
  set_page(rr.get(), QByteArray(), text(page_.result));
  // The fixture's ZIP check fails, so LogicalCheck answers 2 and bit 2 shows up in ZIP's field
  // status.
  EXPECT_EQ(call0(rr.get(), "LogicalCheck").code, 2);
  EXPECT_EQ(field_call(rr.get(), "GetFieldStatus", "ZIP").code & 2, 2);
}

TEST_F(RRManTest, SecondControlWithTheSameIdentifierIsRefused) {
  std::unique_ptr<QObject> first(create(ctl::CLSID_RRMan));
  std::unique_ptr<QObject> second(create(ctl::CLSID_RRMan));
  // Both new controls carry the same default identifier, so the second one's SetPage is refused at
  // the HRESULT level. The retcode is never written and no error description is recorded.
  Ret r = set_page(second.get(), QByteArray(), text(page_.result));
  EXPECT_EQ(r.hr, ctl::CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(r.code, -1);  // untouched
  EXPECT_TRUE(ctl::ctl_last_call().description.empty());
  EXPECT_EQ(set_page(first.get(), QByteArray(), text(page_.result)).code, 0);
  // Once the second control has its own identifier, the same call succeeds.
  second->setProperty("Identifier", "B");
  EXPECT_EQ(set_page(second.get(), QByteArray(), text(page_.result)).code, 0);
}

TEST_F(RRManTest, FailedExpansionKeepsTheOldResult) {
  std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
  set_page(rr.get(), QByteArray(), text(page_.result));
  // The bytes are not an image, so the view fails with 1030. The check that follows shows the
  // earlier result, ZIP with its three characters, is kept and no image is attached.
  Ret r = set_page(rr.get(), QByteArray("not an image"), QByteArray("<DOCUMENT TYPE=OPALITH-PAGE SPEC=02.10>\n"));
  EXPECT_EQ(r.code, 1030);
  QString out;
  EXPECT_EQ(get_text(rr.get(), "ZIP", out).code, 0);
  EXPECT_EQ(out.size(), 3);
  QByteArray data;
  int size = 10;
  EXPECT_EQ(image_data(rr.get(), "", data, size).code, 1026);
}

TEST_F(RRManTest, ImageFileIsPrivateAndGoesWithTheControl) {
  // Counts the entries in the sandbox state folder whose names begin with "RSD"; page-image files
  // are expected to be named that way.
  auto rsd_files = [&] {
    int n = 0;
    DIR* d = opendir(sandbox_.state_dir().c_str());
    if (d == nullptr) return 0;
    while (dirent* e = readdir(d)) {
      if (std::string(e->d_name).rfind("RSD", 0) == 0) ++n;
    }
    closedir(d);
    return n;
  };
  {
    std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
    Ret r = set_page(rr.get(), bytes(testkit::review::tiff_bytes(page_, 4)), text(page_.result));
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(rsd_files(), 1);
    // A second page reuses the file.
    r = set_page(rr.get(), bytes(testkit::review::tiff_bytes(page_, 1)), text(page_.result));
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(rsd_files(), 1);
    auto* priv = qobject_cast<IRRManPrivate*>(rr.get());
    ASSERT_NE(priv, nullptr);
    void* handle = nullptr;
    RECT rect{};
    EXPECT_EQ(priv->GetFieldImage("ZIP", &handle, &rect), 0);
    EXPECT_NE(handle, nullptr);
    // ZIP's rectangle comes back as the fixture box: left 100, bottom 260. An empty name yields a
    // rectangle with left -1 while still answering 0.
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.bottom, 260);
    EXPECT_EQ(priv->GetFieldImage("", &handle, &rect), 0);
    EXPECT_EQ(rect.left, -1);
  }
  // Destroying the control removes its page-image file.
  EXPECT_EQ(rsd_files(), 0);
}

TEST_F(RRManTest, PrivateServiceAnswers) {
  std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
  auto* priv = qobject_cast<IRRManPrivate*>(rr.get());
  // The out pointer is preset to a non-null value, so the check that GetFieldResult nulls it when
  // no result exists actually shows the write.
  CRRField* field = reinterpret_cast<CRRField*>(1);
  EXPECT_EQ(priv->GetFieldResult("ZIP", &field), 0);  // no result yet
  EXPECT_EQ(field, nullptr);
  set_page(rr.get(), QByteArray(), text(page_.result));
  QString names;
  EXPECT_EQ(priv->EnumFieldName(names), 0);
  // Field names come in field order, each followed by a NUL, including the last.
  EXPECT_EQ(names, q(testkit::review::name_field()) + QChar(0) + "ZIP" + QChar(0) + "CHECK" + QChar(0) + "PHOTO" + QChar(0));
  RECT r{};
  EXPECT_EQ(priv->GetFieldRect("NOPE", &r), ctl::E_INVALIDARG);
  std::vector<RECT> rects;
  EXPECT_EQ(priv->GetCharRects("CHECK", rects), 0);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[1].left, 500);
  EXPECT_EQ(priv->GetCharRects("PHOTO", rects), 0);
  EXPECT_TRUE(rects.empty());
  struct PointCase {
    POINT p;
    int hr;
    QString name;
  };
  // The points are checked in turn. (300, 260) is ZIP's bottom-right corner, so edges count as
  // inside. (100, 100) is the name field's top-left corner. (50, 50) hits nothing, gives E_FAIL
  // and leaves a null QString rather than an empty one, overwriting the preset "x".
  const PointCase points[] = {
      {{300, 260}, 0, "ZIP"},        // the corner, ends included
      {{100, 100}, 0, q(testkit::review::name_field())},
      {{50, 50}, ctl::E_FAIL, QString()},
  };
  for (const PointCase& c : points) {
    QString name = "x";
    EXPECT_EQ(priv->GetFieldNameByPoint(&c.p, name), c.hr);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(name.isNull(), c.name.isNull());
  }
}

// --- the siblings -----------------------------------------------------------
QObject* editor(const char* clsid, const char* name, const QString& field, const QString& rrman) {
  QObject* e = create(clsid);
  // The object name prefixes each entry the editor double logs, for example "a Update".
  e->setObjectName(name);
  e->setProperty("FieldName", field);
  e->setProperty("RRManID", rrman);
  return e;
}

TEST_F(RRManTest, SinksEditorsAndTheirOrder) {
  auto& chars = ctltest::double_log("CHARFIX.dll");
  auto& marks = ctltest::double_log("MARKFIX.dll");
  std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
  rr->setProperty("Identifier", "R1");
  std::unique_ptr<QObject> a(editor(ctl::CLSID_CharEdit, "a", "ZIP", "R1"));
  std::unique_ptr<QObject> b(editor(ctl::CLSID_CharEdit, "b", "ZIP", "R1"));
  std::unique_ptr<QObject> c(editor(ctl::CLSID_CharEdit, "c", q(testkit::review::name_field()), "R1"));
  std::unique_ptr<QObject> m(editor(ctl::CLSID_MarkEdit, "m", "CHECK", "R1"));
  // Three CharEdits connect, then b disconnects and MarkEdit m connects. SetPage's updates then
  // come in the order a, c, m, and b hears nothing.
  for (QObject* e : {a.get(), b.get(), c.get()}) qobject_cast<IRRClient*>(e)->Connect();
  qobject_cast<IRRClient*>(b.get())->Disconnect();  // frees the second place
  qobject_cast<IRRClient*>(m.get())->Connect();     // takes it
  chars.clear();
  marks.clear();
  set_page(rr.get(), QByteArray(), text(page_.result));
  EXPECT_EQ(chars, (std::vector<std::string>{"a Update", "c Update"}));
  EXPECT_EQ(marks, (std::vector<std::string>{"m Update"}));

  // The first CharEdit with the field's name, whichever RRMan it serves.
  std::unique_ptr<QObject> other(create(ctl::CLSID_RRMan));
  other->setProperty("Identifier", "R2");
  set_page(other.get(), QByteArray(), text(page_.result));
  chars.clear();
  // A second control, R2, updates the first CharEdit named for ZIP, which is a. That editor's
  // RRManID is R1, so the lookup goes by field name only.
  EXPECT_EQ(set_text(other.get(), "ZIP", "123").code, 0);
  EXPECT_EQ(chars, (std::vector<std::string>{"a Update"}));
  chars.clear();
  marks.clear();
  // A status change on the MARK field refreshes only the MarkEdit.
  EXPECT_EQ(set_status(rr.get(), "CHECK", 0).code, 0);
  EXPECT_TRUE(chars.empty());
  EXPECT_EQ(marks, (std::vector<std::string>{"m Update"}));

  // SelectNextField goes round to the named field itself.
  a->setProperty("FocusAnswer", 0);
  chars.clear();
  auto* priv = qobject_cast<IRRManPrivate*>(rr.get());
  // The other three fields are set to status 0, so the search from ZIP comes back round to ZIP.
  // Its first CharEdit, a, is asked to TakeFocus with mask 1 and answers 0 through FocusAnswer.
  set_status(rr.get(), "CHECK", 0);
  set_status(rr.get(), q(testkit::review::name_field()), 0);
  set_status(rr.get(), "PHOTO", 0);
  chars.clear();
  marks.clear();
  EXPECT_EQ(priv->SelectNextField(1, "ZIP"), 0);
  EXPECT_EQ(chars, (std::vector<std::string>{"a TakeFocus 1"}));

  // Destruction: every sink hears Disconnect.
  chars.clear();
  marks.clear();
  // Destruction sends Disconnect to every connected sink, in the order they connected.
  rr.reset();
  EXPECT_EQ(chars, (std::vector<std::string>{"a Disconnect", "c Disconnect"}));
  EXPECT_EQ(marks, (std::vector<std::string>{"m Disconnect"}));
}

TEST_F(RRManTest, LoadConnectsEditorsThenViewsThenMarks) {
  auto& chars = ctltest::double_log("CHARFIX.dll");
  auto& marks = ctltest::double_log("MARKFIX.dll");
  // Both editors exist before any control with identifier R9, so the only way they can connect is
  // through Load.
  std::unique_ptr<QObject> e(editor(ctl::CLSID_CharEdit, "e", "ZIP", "R9"));
  std::unique_ptr<QObject> m(editor(ctl::CLSID_MarkEdit, "m", "CHECK", "R9"));
  std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
  std::unique_ptr<QObject> source(create(ctl::CLSID_RRMan));
  source->setProperty("Identifier", "R9");
  QByteArray stream;
  int hr = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(source.get(), "Save", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                                        Q_ARG(QByteArray&, stream)));
  ASSERT_EQ(hr, 0);
  // The source is destroyed before Load, so no second control holds R9 when rr takes it over.
  source.reset();
  chars.clear();
  marks.clear();
  ASSERT_TRUE(QMetaObject::invokeMethod(rr.get(), "Load", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                                        Q_ARG(QByteArray, stream)));
  EXPECT_EQ(hr, 0);
  EXPECT_EQ(rr->property("Identifier").toString(), "R9");
  // Loading the identifier connects the CharEdit and the MarkEdit that name it, one Connect each,
  // and a later SetPage updates the CharEdit.
  EXPECT_EQ(chars, (std::vector<std::string>{"e Connect"}));
  EXPECT_EQ(marks, (std::vector<std::string>{"m Connect"}));
  chars.clear();
  set_page(rr.get(), QByteArray(), text(page_.result));
  EXPECT_EQ(chars, (std::vector<std::string>{"e Update"}));
}

TEST_F(RRManTest, DefaultStreamBytes) {
  std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
  // The saved stream depends on the widget's size, so it is fixed at 40 x 20 before comparing
  // against the stored bytes.
  static_cast<QWidget*>(rr.get())->resize(40, 20);
  QByteArray stream;
  int hr = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(rr.get(), "Save", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                                        Q_ARG(QByteArray&, stream)));
  const char fixture[] = {2, 2, 0, 0, 40, 0, 0, 0, 20, 0, 0, 0, 8, 0, 2, 0, 0, 0, 0, 0};
  EXPECT_EQ(stream, QByteArray(fixture, sizeof fixture));
}

TEST_F(RRManTest, IdentifierPutRules) {
  std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
  struct Case {
    QString value;
    int hr;
  };
  // A null QString is refused, while an empty but non-null one is accepted. The last-call record
  // mirrors each HRESULT.
  const Case cases[] = {{"ID", 0}, {QString(), ctl::CTL_E_INVALIDPROPERTYVALUE}, {"", 0}};
  for (const Case& c : cases) {
    int hr = -1;
    ASSERT_TRUE(QMetaObject::invokeMethod(rr.get(), "putIdentifier", Qt::DirectConnection, Q_RETURN_ARG(int, hr),
                                          Q_ARG(QString, c.value)));
    EXPECT_EQ(hr, c.hr);
    EXPECT_EQ(ctl::ctl_last_call().hresult, c.hr);
  }
  EXPECT_EQ(ctl::ctl_last_call().source, "");
}

}  // namespace

// --- the property page --------------------------------------------------------
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

namespace {

TEST_F(RRManTest, PageWithTwoIdentifiersShowsNoneAndKeepsBoth) {
  std::unique_ptr<QObject> a(create(ctl::CLSID_RRMan));
  std::unique_ptr<QObject> b(create(ctl::CLSID_RRMan));
  a->setProperty("Identifier", "A");
  b->setProperty("Identifier", "B");
  // Two controls with different identifiers open one property frame. Its edit, object name "201",
  // shows empty text because no single value fits both.
  std::unique_ptr<QDialog> frame(CtlOpenPropertyFrame(nullptr, {a.get(), b.get()}));
  ASSERT_NE(frame, nullptr);
  auto* edit = frame->findChild<QLineEdit*>("201");
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->text().isEmpty());
  edit->setText("");
  // An edit that stays empty is applied without touching either identifier. A typed identifier,
  // once applied, is given to both controls.
  QMetaObject::invokeMethod(edit, "textEdited", Qt::DirectConnection, Q_ARG(QString, QString()));
  frame->findChild<QPushButton*>("apply")->click();
  EXPECT_EQ(a->property("Identifier").toString(), "A");
  EXPECT_EQ(b->property("Identifier").toString(), "B");
  // One identifier for both.
  edit->setText(QString::fromUtf8(u8"共通"));
  QMetaObject::invokeMethod(edit, "textEdited", Qt::DirectConnection, Q_ARG(QString, edit->text()));
  frame->findChild<QPushButton*>("apply")->click();
  EXPECT_EQ(a->property("Identifier").toString(), QString::fromUtf8(u8"共通"));
  EXPECT_EQ(b->property("Identifier").toString(), QString::fromUtf8(u8"共通"));
}

}  // namespace

// --- the page image: cuts and the numbering in the file ---------------------
#include "testkit/imagefiles.h"

namespace {

testkit::Bitmap crop(const testkit::Bitmap& b, const testkit::review::Box& box) {
  // Bounds are inclusive: the ZIP box 100..300 by 200..260 gives a 201 x 61 bitmap.
  testkit::Bitmap out(box.r - box.l + 1, box.d - box.u + 1);
  for (int y = box.u; y <= box.d; ++y) {
    for (int x = box.l; x <= box.r; ++x) out.set(x - box.l, y - box.u, b.get(x, y));
  }
  return out;
}

TEST_F(RRManTest, ImageDataIsThePagesPixelsInTheBox) {
  std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
  ASSERT_EQ(set_page(rr.get(), bytes(testkit::review::tiff_bytes(page_, 4)), text(page_.result)).code, 0);
  struct Case {
    QString field;
    testkit::review::Box box;
  };
  const Case cases[] = {
      {"ZIP", page_.fields[1].box},
      {"CHECK", page_.fields[2].box},
      {"", {0, 799, 0, 599}},
  };
  for (const Case& c : cases) {
    QByteArray data;
    // Size 0 is refused with 1027 and comes back as the needed size, which the second call passes
    // to get the bytes.
    int size = 0;
    Ret r = image_data(rr.get(), c.field, data, size);
    EXPECT_EQ(r.code, 1027);
    ASSERT_GT(size, 0);
    r = image_data(rr.get(), c.field, data, size);
    ASSERT_EQ(r.code, 0);
    // The cut is read back as a TIFF from a file, and its pixels must equal the page's pixels
    // within the box. An empty field name stands for the whole page, 0..799 by 0..599.
    const std::string path = sandbox_.state_dir() + "/cut.tif";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(data.constData(), 1, static_cast<size_t>(data.size()), f);
    std::fclose(f);
    testkit::TiffPage cut;
    ASSERT_TRUE(testkit::read_tiff_page(path, 0, cut));
    EXPECT_TRUE(cut.image == crop(page_.image, c.box)) << c.field.toStdString();
    std::remove(path.c_str());
  }
  QByteArray data;
  int size = 1 << 20;
  // Even with a 1 MiB buffer, an unknown field answers 1028.
  EXPECT_EQ(image_data(rr.get(), "NOPE", data, size).code, 1028);
}

TEST_F(RRManTest, NumberingLivesInThePageFile) {
  std::unique_ptr<QObject> rr(create(ctl::CLSID_RRMan));
  // With an image but no result, the numbering is read from the page file's "OPALITH#"
  // description, here "ID0001".
  ASSERT_EQ(set_page(rr.get(), bytes(testkit::review::tiff_bytes(page_, 4)), QByteArray()).code, 0);
  QString n;
  EXPECT_EQ(get_numbering(rr.get(), n).code, 0);
  EXPECT_EQ(n, "ID0001");
  // Without a result the field methods have nothing to look at.
  EXPECT_EQ(set_status(rr.get(), "ZIP", 0).code, 1025);
  // Setting the numbering rewrites it in the page file, kept to 20 bytes. The whole-page read that
  // follows shows the pixels survive that rewrite.
  EXPECT_EQ(set_numbering(rr.get(), QString(25, QChar('z'))).code, 0);
  EXPECT_EQ(get_numbering(rr.get(), n).code, 0);
  EXPECT_EQ(n, QString(20, QChar('z')));
  // The pixels are unchanged.
  QByteArray data;
  int size = 1 << 22;
  ASSERT_EQ(image_data(rr.get(), "", data, size).code, 0);
  const std::string path = sandbox_.state_dir() + "/whole.tif";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(data.constData(), 1, static_cast<size_t>(data.size()), f);
  std::fclose(f);
  testkit::TiffPage whole;
  ASSERT_TRUE(testkit::read_tiff_page(path, 0, whole));
  EXPECT_TRUE(whole.image == page_.image);
  std::remove(path.c_str());
}

}  // namespace
