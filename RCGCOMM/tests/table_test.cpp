// The instance table, the class object and the lookups, over the recording
// CHARFIX double loaded by name from the doubles' library folder.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>
#include <gtest/gtest.h>

#include "RCGCOMM/rcgcomm.h"
#include "RCGCOMM/tests/ctltest.h"
#include "testkit/sandbox.h"

extern const char* const kErrorTexts[5];
extern const char* const kControlWord;

namespace {

// Sets up the shared test application before asking for the CharEdit class object. Every call
// returns the same factory pointer, as EnumeratorContract checks.
CInstanceClassFactory* charfix() {
  ctltest::app();
  CInstanceClassFactory* factory = nullptr;
  EXPECT_EQ(CtlGetClassObject(ctl::CLSID_CharEdit, &factory), 0);
  return factory;
}

// Creates one CharEdit instance through the class object, under an optional Qt parent, and sets
// the FieldName property that the lookups match on. The caller owns the result unless a parent
// deletes it.
QObject* make_editor(const QString& field, QWidget* parent = nullptr) {
  QObject* made = nullptr;
  EXPECT_EQ(charfix()->CreateInstance(parent, nullptr, &made), 0);
  made->setProperty("FieldName", field);
  return made;
}

// Lists the instances from the start, one Next call at a time, until Next fetches nothing. Reset
// and Next move one position shared by every user of the class object, so an enumeration started
// elsewhere between these calls would change what comes back.
std::vector<QObject*> enumerate(CInstanceClassFactory* f) {
  std::vector<QObject*> all;
  f->Reset();
  for (;;) {
    QObject* one = nullptr;
    uint32_t fetched = 0;
    f->Next(1, &one, &fetched);
    if (fetched == 0) return all;
    all.push_back(one);
  }
}

// Two editors share "NAME". The lookup returns the one created first, and once that one is
// destroyed, the next live one in creation order.
TEST(InstanceTable, FindsTheOlderLiveInstanceByProperty) {
  std::unique_ptr<QObject> first(make_editor("NAME"));
  std::unique_ptr<QObject> second(make_editor("NAME"));
  std::unique_ptr<QObject> empty(make_editor(QString()));
  QObject* found = nullptr;
  ASSERT_EQ(FindInstanceByProperty(ctl::CLSID_CharEdit, IID_IRRClient_TEXT, "FieldName", "NAME", &found), 0);
  EXPECT_EQ(found, first.get());
  first.reset();
  ASSERT_EQ(FindInstanceByProperty(ctl::CLSID_CharEdit, IID_IRRClient_TEXT, "FieldName", "NAME", &found), 0);
  EXPECT_EQ(found, second.get());
  // An empty FieldName is found by the empty name, null or not.
  ASSERT_EQ(FindInstanceByProperty(ctl::CLSID_CharEdit, nullptr, "FieldName", "", &found), 0);
  EXPECT_EQ(found, empty.get());
  // The interface asked for is the query: the editor is no image view.
  EXPECT_EQ(FindInstanceByProperty(ctl::CLSID_CharEdit, IID_IImgViewPrivate_TEXT, "FieldName", "NAME", &found),
            ctl::E_NOINTERFACE);
  // A failed lookup writes null to its output pointer.
  EXPECT_EQ(found, nullptr);
}

// Each failing case seeds the output with a non-null value, so the null checks prove that the
// lookup writes null on error.
TEST(InstanceTable, LookupFailures) {
  struct Case {
    const char* clsid;
    const char* property;
    int hr;
  };
  std::unique_ptr<QObject> one(make_editor("A"));
  // An unknown property name and an unregistered class id fail with different codes, each checked
  // against the exact value.
  const Case cases[] = {
      {ctl::CLSID_CharEdit, "NoSuchProperty", ctl::DISP_E_UNKNOWNNAME},
      {"{00000000-0000-0000-0000-000000000000}", "FieldName", ctl::REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    QObject* found = reinterpret_cast<QObject*>(1);
    EXPECT_EQ(FindInstanceByProperty(c.clsid, nullptr, c.property, "A", &found), c.hr) << c.property;
    EXPECT_EQ(found, nullptr);
  }
  {
    // A control whose library is not in the library folder: an empty one.
    testkit::Sandbox box;
    const std::string empty = box.make_dir("no-libraries");
    // The old value is copied before setenv because the pointer returned by getenv may not stay
    // valid once the environment changes. The variable is restored, or removed if it was unset, so
    // that later tests load libraries normally.
    const char* before = std::getenv("QUORREL_LIB_DIR");
    const std::string kept = before != nullptr ? before : "";
    ::setenv("QUORREL_LIB_DIR", empty.c_str(), 1);
    QObject* found = reinterpret_cast<QObject*>(1);
    // MarkEdit is registered but its library is absent from the empty folder, so the lookup fails
    // with this code and not with REGDB_E_CLASSNOTREG.
    EXPECT_EQ(FindInstanceByProperty(ctl::CLSID_MarkEdit, nullptr, "FieldName", "A", &found),
              static_cast<int>(0x8007007Eu));
    EXPECT_EQ(found, nullptr);
    if (before != nullptr)
      ::setenv("QUORREL_LIB_DIR", kept.c_str(), 1);
    else
      ::unsetenv("QUORREL_LIB_DIR");
  }
  // After the last instance goes, a lookup finds nothing and succeeds.
  one.reset();
  QObject* found = reinterpret_cast<QObject*>(1);
  // Having no live instance is not an error: the result is 0 and the output is null.
  EXPECT_EQ(FindInstanceByProperty(ctl::CLSID_CharEdit, nullptr, "FieldName", "A", &found), 0);
  EXPECT_EQ(found, nullptr);
}

// The 257th editor overflows the first 256 slots and forces the table to grow. Enumeration must
// still list all 257 editors in creation order.
TEST(InstanceTable, GrowsBy1024AndKeepsCreationOrder) {
  std::vector<std::unique_ptr<QObject>> made;
  for (int i = 0; i < 257; ++i) made.emplace_back(make_editor(QString::number(i)));
  CInstanceClassFactory* f = charfix();
  std::vector<QObject*> all = enumerate(f);
  ASSERT_EQ(all.size(), 257u);
  // The class object gives no direct view of the capacity; the lookups see
  // every instance past the first 256 slots.
  QObject* found = nullptr;
  // The editor named "256" is the one that lives past the first 256 slots.
  ASSERT_EQ(FindInstanceByProperty(ctl::CLSID_CharEdit, nullptr, "FieldName", "256", &found), 0);
  EXPECT_EQ(found, made[256].get());
  // Destroying made[100] removes it from the table. The remaining 256 editors must still enumerate
  // in their creation order, so removal closes the gap instead of reordering the entries.
  made.erase(made.begin() + 100);
  all = enumerate(f);
  ASSERT_EQ(all.size(), 256u);
  for (size_t i = 0; i < made.size(); ++i) EXPECT_EQ(all[i], made[i].get()) << i;
}

TEST(InstanceTable, TableCapacityAndGapClosing) {
  CtlInstanceTable table;
  std::vector<QObject> objects(258);
  for (int i = 0; i < 256; ++i) table.RegisterInstance(&objects[static_cast<size_t>(i)]);
  // Capacity starts at 256 and grows by 1024 on the 257th registration, giving 256 + 1024 = 1280.
  EXPECT_EQ(table.Capacity(), 256u);
  table.RegisterInstance(&objects[256]);
  EXPECT_EQ(table.Capacity(), 1280u);
  // Removing entry 10 shifts every later entry down by one place. Slot 10 then holds object 11 and
  // slot 255 holds object 256, and an object that was never registered changes nothing.
  table.UnregisterInstance(&objects[10]);
  table.UnregisterInstance(&objects[257]);  // never registered: nothing changes
  EXPECT_EQ(table.Count(), 256);
  EXPECT_EQ(table.At(9), &objects[9]);
  EXPECT_EQ(table.At(10), &objects[11]);
  EXPECT_EQ(table.At(255), &objects[256]);
  // At returns null for any index at or past Count.
  EXPECT_EQ(table.At(256), nullptr);
  // The table goes with entries in it: the objects stay whole (the vector
  // frees them after the table).
}

TEST(ClassObject, EnumeratorContract) {
  std::unique_ptr<QObject> a(make_editor("a"));
  std::unique_ptr<QObject> b(make_editor("b"));
  CInstanceClassFactory* f = charfix();
  f->Reset();
  QObject* items[3] = {nullptr, nullptr, nullptr};
  uint32_t fetched = 99;
  // There is room for three items but only two exist. Next still returns 0, sets fetched to 2 and
  // fills the items in creation order.
  EXPECT_EQ(f->Next(3, items, &fetched), 0);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(items[0], a.get());
  EXPECT_EQ(items[1], b.get());
  // Two users share one position: a second enumeration started in between
  // moves the first one's place.
  f->Reset();
  f->Next(1, items, &fetched);
  EXPECT_EQ(items[0], a.get());
  CInstanceClassFactory* again = charfix();
  // The class object is one shared instance, so a Next call through `again` advances f's position
  // too.
  EXPECT_EQ(again, f);
  again->Next(1, items, &fetched);
  EXPECT_EQ(items[0], b.get());
  f->Next(1, items, &fetched);
  EXPECT_EQ(fetched, 0u);
  f->Reset();
  // Skip(1) passes over a, so the next fetch yields b.
  f->Skip(1);
  f->Next(1, items, &fetched);
  EXPECT_EQ(items[0], b.get());
  // Clone is seeded with a non-null value. It fails with the code checked below and writes null.
  CInstanceClassFactory* clone = reinterpret_cast<CInstanceClassFactory*>(1);
  EXPECT_EQ(f->Clone(&clone), static_cast<int>(0x80004001u));
  EXPECT_EQ(clone, nullptr);
}

// Qt deletes the child editor together with its parent window. The table must drop the editor at
// that moment and keep the editor that lives under another parent.
TEST(InstanceTable, ControlDestroyedByItsParentLeavesTheTable) {
  ctltest::app();
  auto window = std::make_unique<QWidget>();
  QObject* child = make_editor("child", window.get());
  auto outside = std::make_unique<QWidget>();
  std::unique_ptr<QObject> sibling(make_editor("sibling", outside.get()));
  EXPECT_EQ(enumerate(charfix()).size(), 2u);
  // QPointer turns null when its object is destroyed, which confirms that the window deleted the
  // child.
  QPointer<QObject> watch(child);
  window.reset();
  EXPECT_TRUE(watch.isNull());
  std::vector<QObject*> left = enumerate(charfix());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], sibling.get());
  EXPECT_EQ(sibling->property("FieldName").toString(), "sibling");
  sibling.release();  // its parent `outside` deletes it
}

TEST(ClassObject, ProgIdsAndLibraries) {
  struct Case {
    const char* progid;
    int hr;
    const char* clsid;
  };
  // Both the plain and the versioned ProgIDs resolve to class ids. An unknown version number gives
  // REGDB_E_CLASSNOTREG, and the class id is only compared on success.
  const Case cases[] = {
      {"KorvantOpalith.RRMan", 0, ctl::CLSID_RRMan},
      {"KorvantOpalith.ImgView.1", 0, ctl::CLSID_ImgView},
      {"KorvantOpalith.MarkEdit.1", 0, ctl::CLSID_MarkEdit},
      {"KorvantOpalith.RRMan.2", ctl::REGDB_E_CLASSNOTREG, ""},
  };
  for (const Case& c : cases) {
    std::string clsid;
    EXPECT_EQ(ctl::CtlClassFromProgID(c.progid, clsid), c.hr) << c.progid;
    if (c.hr == 0) {
      EXPECT_EQ(clsid, c.clsid);
    }
  }
  EXPECT_STREQ(ctl::ctl_class_library(ctl::CLSID_ImgView), "PICTSHOW.dll");
}

// ---------------------------------------------------------------------------
TEST(ConnectionPoint, SinksTakeTheFirstFreePlace) {
  std::unique_ptr<QObject> a(make_editor("a"));
  std::unique_ptr<QObject> b(make_editor("b"));
  std::unique_ptr<QObject> c(make_editor("c"));
  QObject plain;
  // The point is created for IID_IRRClient_TEXT. It refuses a plain QObject and leaves that cookie
  // at 0, while editors are accepted.
  CtlConnectionPoint point(IID_IRRClient_TEXT);
  uint32_t ca = 0, cb = 0, cc = 0, cp = 0;
  EXPECT_EQ(point.Advise(&plain, &cp), ctl::CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cp, 0u);
  ASSERT_EQ(point.Advise(a.get(), &ca), 0);
  ASSERT_EQ(point.Advise(b.get(), &cb), 0);
  EXPECT_EQ(point.Unadvise(ca), 0);
  // A cookie can be unadvised only once. A second unadvise, or a cookie that was never issued,
  // gives CONNECT_E_NOCONNECTION.
  EXPECT_EQ(point.Unadvise(ca), ctl::CONNECT_E_NOCONNECTION);
  EXPECT_EQ(point.Unadvise(77), ctl::CONNECT_E_NOCONNECTION);
  ASSERT_EQ(point.Advise(c.get(), &cc), 0);
  // c reuses the cookie that a freed. Sinks then lists c before b, which shows the list follows
  // slot order and not the order of Advise calls.
  EXPECT_EQ(cc, ca);
  EXPECT_EQ(point.Sinks(), (std::vector<QObject*>{c.get(), b.get()}));
  // A sink that went without unadvising is passed over.
  b.reset();
  EXPECT_EQ(point.Sinks(), (std::vector<QObject*>{c.get()}));
}

// ---------------------------------------------------------------------------
TEST(LastCall, DescriptionsOnlyForTheTable) {
  struct Case {
    uint32_t hr;
    const char* description;
  };
  // ctl_result returns its argument unchanged and records it as the last call. Only the five
  // listed codes receive a description. Other failures and 0 leave the description empty.
  const Case cases[] = {
      {0x800A0007u, kErrorTexts[0]},
      {0x800A017Cu, kErrorTexts[1]},
      {0x800A017Du, kErrorTexts[2]},
      {0x800A017Eu, kErrorTexts[3]},
      {0x800A017Fu, kErrorTexts[4]},
      {0x80004005u, ""},
      {0u, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ctl::ctl_result(static_cast<int>(c.hr), "CRRMan"), static_cast<int>(c.hr));
    EXPECT_EQ(ctl::ctl_last_call().hresult, static_cast<int>(c.hr));
    EXPECT_EQ(ctl::ctl_last_call().description, c.description);
    // The source is recorded only when a description was found.
    EXPECT_EQ(ctl::ctl_last_call().source, c.description[0] != '\0' ? "CRRMan" : "");
  }
}

TEST(Text, ShiftJisAndBack) {
  const std::string sjis = kControlWord;
  std::string back;
  // ctl_qstring turns Shift-JIS bytes into a QString and ctl_sjis turns it back. The control word
  // must survive the round trip byte for byte.
  ASSERT_TRUE(ctl::ctl_sjis(ctl::ctl_qstring(sjis), back));
  EXPECT_EQ(back, sjis);
  EXPECT_EQ(ctl::ctl_qstring(sjis), QString::fromUtf8(u8"ｺﾝﾄﾛｰﾙ 全面"));
  back = "kept";
  // A character that Shift-JIS cannot encode makes ctl_sjis return false and leaves its output
  // untouched.
  EXPECT_FALSE(ctl::ctl_sjis(QString::fromUtf8(u8"\U0001F600"), back));
  EXPECT_EQ(back, "kept");
}

// ---------------------------------------------------------------------------
class RecordingContainer : public QWidget, public IControlContainer {
  Q_OBJECT
  Q_INTERFACES(IControlContainer)

 public:
  // Value returned by AmbientUserMode.
  bool user_mode = false;
  // Answer given to every OnRequestEdit call.
  bool allow = true;
  // Log of request and change notifications, in the order they arrived.
  std::vector<std::string> calls;

  bool AmbientUserMode() override { return user_mode; }
  QString AmbientDisplayName(QWidget*) override { return "form"; }
  bool OnRequestEdit(QWidget*, int dispid) override {
    calls.push_back("request " + std::to_string(dispid));
    return allow;
  }
  void OnChanged(QWidget*, int dispid) override { calls.push_back("changed " + std::to_string(dispid)); }
  void OnFocus(QWidget*, bool) override {}
  bool TranslateAccelerator(QWidget*, int, int) override { return false; }
};

TEST(Container, NearestAncestorAndChangeProtocol) {
  ctltest::app();
  RecordingContainer outer;
  QWidget middle(&outer);
  QWidget control(&middle);
  QWidget alone;
  // ctl_container walks up the parent chain, past the plain middle widget, to the nearest
  // IControlContainer. A widget with no such ancestor gets null and counts as design time.
  EXPECT_EQ(ctl::ctl_container(&control), static_cast<IControlContainer*>(&outer));
  EXPECT_EQ(ctl::ctl_container(&alone), nullptr);
  EXPECT_FALSE(ctl::ctl_user_mode(&alone));  // no container: design time
  outer.user_mode = true;
  EXPECT_TRUE(ctl::ctl_user_mode(&control));

  bool dirty = false;
  // ctl_property_changed first asks the container whether the edit may happen. When the edit is
  // allowed, it notifies the change, sets the dirty flag and returns S_OK.
  EXPECT_EQ(ctl::ctl_property_changed(&control, 3, &dirty), ctl::S_OK);
  EXPECT_TRUE(dirty);
  EXPECT_EQ(outer.calls, (std::vector<std::string>{"request 3", "changed 3"}));
  outer.allow = false;
  outer.calls.clear();
  dirty = false;
  // When the edit is refused, the result is S_FALSE, no change notification is sent and the dirty
  // flag stays as it was.
  EXPECT_EQ(ctl::ctl_property_changed(&control, 5, &dirty), ctl::S_FALSE);
  EXPECT_FALSE(dirty);
  EXPECT_EQ(outer.calls, (std::vector<std::string>{"request 5"}));
}

}  // namespace

#include "table_test.moc"
