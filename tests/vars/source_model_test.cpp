// The source editor's rows, filters and destination bookkeeping, driven as
// the editor's buttons and cells drive them, against destinations that
// record their calls and a real multiplexer that routes test packets.
#include "vars/source_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "iface/iface_mux.h"
#include "tests/support/memory_iface.h"
#include "tests/vars/recording_destination.h"

namespace {

using vemotest::MemoryIface;
using vemotest::RecordingDestination;
using Calls = std::vector<std::string>;

// The destinations create their clients from mux, and the model is given pointers to mux and to
// the destinations. Members are destroyed in reverse order, so mux has to stay the first one
// declared and model the last.
class SourceModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model = std::make_unique<SourceModel>(&mux);
    // The order of registration is the order of the "dst" choice, after the fixed "Disabled".
    for (RecordingDestination* d : {&led, &graph, &log}) model->AddDestination(d);
  }
  void TearDown() override {
    // The model goes while the interfaces and destinations it works with still exist. A test may
    // have reset it already; resetting an empty pointer again does nothing.
    model.reset();
    for (auto& i : ifaces) mux.AddRemoveIface(i.get(), false);
  }
  // The fixture keeps ownership; the multiplexer and the caller get a plain pointer. The model
  // does not hear of the interface here, so a test calls RefreshSources afterwards to get the name
  // into the source choice.
  MemoryIface* AddIface(const char* name) {
    ifaces.push_back(std::make_unique<MemoryIface>(name));
    mux.AddRemoveIface(ifaces.back().get(), true);
    return ifaces.back().get();
  }
  // Rows with the given "dst" cells, made with "New" and a cell change.
  void MakeRows(const std::vector<const char*>& dsts) {
    for (const char* dst : dsts) {
      const int row = model->NewVar({});
      // The name keeps the row number from creation, so a later move can be read from the names.
      model->SetCell(row, COL_NAME, wxString::Format("v%d", row));
      model->SetCell(row, COL_DST, dst);
    }
    for (RecordingDestination* d : {&led, &graph, &log}) d->Take();
  }
  // Every destination holds exactly the variables of its rows, in row order.
  void ExpectListsMatchRows() {
    // Each destination built its list from the calls it got, while the expected list comes from
    // the model's rows. One wrong index in an earlier add, remove or swap therefore shows up as a
    // different id order.
    for (RecordingDestination* d : {&led, &graph, &log}) {
      VarsArr expected;
      model->GetVarsForDestination(expected, d);
      std::vector<int> ids;
      for (int i = 0; i < expected.GetCount(); ++i) ids.push_back(expected.Item(i)->id);
      EXPECT_EQ(d->Ids(), ids) << d->GetName();
    }
  }
  std::vector<wxString> Column(int col) {
    std::vector<wxString> out;
    for (int r = 0; r < model->GetRowCount(); ++r) out.push_back(model->GetRow(r)[col]);
    return out;
  }
  // Dispatches one received packet from interface `iface` and returns the
  // tags queued to `d` (subscribed for it: only a subscribed client is fed).
  std::vector<int> Route(RecordingDestination& d, int iface, int direction = 0) {
    std::vector<uint8_t> bytes = {0x10, 0x20, 0x30};
    PacketRec p;
    p.Borrow(bytes.data(), 3);
    // Index and direction are set by hand, so a packet can claim an index that no interface in the
    // multiplexer has. Direction 0 is what a row naming "A" takes, 1 what a row naming "Lo: A"
    // takes.
    p.ifaceIndex = iface;
    p.direction = direction;
    EXPECT_EQ(mux.Subscribe(d.GetClient()), 0);
    mux.Dispatch(&p, 1);
    // Packets already queued can still be popped after the subscription ends. The loop below
    // empties the queue, so that no tag is left over for the next call.
    mux.Unsubscribe(d.GetClient());
    std::vector<int> tags;
    PacketRec out;
    while (d.GetClient()->Pop(&out, 0)) tags.push_back(out.tag);
    return tags;
  }

  IfaceMux mux;
  std::vector<std::unique_ptr<MemoryIface>> ifaces;
  RecordingDestination led{"Led", &mux}, graph{"Graph", &mux}, log{"Log", &mux};
  std::unique_ptr<SourceModel> model;
};

TEST_F(SourceModelTest, DestinationChoiceInRegistrationOrder) {
  EXPECT_EQ(model->DestinationChoices(), (std::vector<wxString>{"Disabled", "Led", "Graph", "Log"}));
  EXPECT_EQ(model->FindDestination("Graph"), &graph);
  // "Disabled" is a choice but stands for no destination. The lookup is case-sensitive, so "graph"
  // finds nothing either.
  EXPECT_EQ(model->FindDestination("Disabled"), nullptr);
  EXPECT_EQ(model->FindDestination("graph"), nullptr);
}

TEST_F(SourceModelTest, NewRowWithDefaultsTagsReceivedPacketsOfTheFirstInterface) {
  AddIface("A");
  AddIface("B");
  model->RefreshSources();
  EXPECT_EQ(model->SourceChoices(), (std::vector<wxString>{"A", "Lo: A", "B", "Lo: B"}));
  ASSERT_EQ(model->NewVar({}), 0);
  const SourceRow& row = model->GetRow(0);
  // The cells stand in column order: destination, name, colour, position, mask, type, formula,
  // source, group, XY pair.
  const SourceRow defaults{"Disabled", "", "Red", "0", "0x00", "U8", "x", "A", "", "NONE"};
  EXPECT_TRUE(row == defaults);
  EXPECT_EQ(model->GetVar(0)->id, 0);
  EXPECT_EQ(model->GetVar(0)->mask, 0u);  // reads 0 until the user sets a mask
  EXPECT_EQ(model->GetVar(0)->colour, 0xFF0000);
  const Filter* f = model->GetFilter(0);
  EXPECT_TRUE(f->tag_onpass);
  EXPECT_EQ(f->tag_onpass_v, 0);
  EXPECT_TRUE(f->mintf && f->mdir);
  EXPECT_EQ(f->mintf_idx, 0);
  EXPECT_EQ(f->mdir_val, 0);
  EXPECT_EQ(f->dest, nullptr);  // "Disabled" queues nowhere
  EXPECT_TRUE(Route(graph, 0).empty());

  // Attached to the graph page, the filter stands in the multiplexer's list.
  model->SetCell(0, COL_DST, "Graph");
  EXPECT_EQ(graph.Take(), (Calls{"add 0@0"}));
  // The tag is the id of the row's variable. The next two packets differ from this one in index or
  // direction alone, and each difference is enough to keep them out.
  EXPECT_EQ(Route(graph, 0), (std::vector<int>{0}));
  EXPECT_TRUE(Route(graph, 1).empty());
  EXPECT_TRUE(Route(graph, 0, 1).empty());
  // "B" is the second interface, so this cell stands for index 1 with direction 1. The same index
  // with direction 0 is then refused.
  model->SetCell(0, COL_SRC, "Lo: B");
  EXPECT_EQ(Route(graph, 1, 1), (std::vector<int>{0}));
  EXPECT_TRUE(Route(graph, 1, 0).empty());
}

TEST_F(SourceModelTest, NewRowWithoutInterfacesTestsNoInterface) {
  model->NewVar({});
  EXPECT_EQ(model->GetRow(0)[COL_SRC], "");
  // An empty source switches off both the interface and the direction test. It does not count as
  // missing either, since the row names nothing that could be gone.
  EXPECT_FALSE(model->GetFilter(0)->mintf);
  EXPECT_FALSE(model->GetFilter(0)->mdir);
  EXPECT_FALSE(model->SourceMissing(0));
  model->RefreshSources();  // still no interface: the choice stays empty
  EXPECT_TRUE(model->SourceChoices().empty());
}

// The last interface removed (a settings file without interfaces loaded):
// the choice empties, and a new row names no interface instead of the gone
// one, which would mark it as fed by nothing.
TEST_F(SourceModelTest, WithoutInterfacesNewRowsNameNone) {
  MemoryIface* a = AddIface("A");
  model->RefreshSources();
  model->NewVar({});
  ASSERT_EQ(model->GetRow(0)[COL_SRC], "A");
  mux.AddRemoveIface(a, false);
  // The refresh has to follow the removal: it empties the choice and with it the default for new
  // rows. Row 0 keeps its text, which is how the model can tell that its interface is missing.
  model->RefreshSources();
  EXPECT_TRUE(model->SourceChoices().empty());
  EXPECT_TRUE(model->SourceMissing(0));  // still names A, which is gone
  model->NewVar({});
  EXPECT_EQ(model->GetRow(1)[COL_SRC], "");
  EXPECT_FALSE(model->SourceMissing(1));
  EXPECT_FALSE(model->GetFilter(1)->mintf);
}

TEST_F(SourceModelTest, NewWithSelectionCopiesTheFirstSelectedRow) {
  AddIface("A");
  model->RefreshSources();
  MakeRows({"Led", "Graph"});
  model->SetCell(1, COL_MATH, "x*2");
  model->SetCell(1, COL_SRC, "Lo: A");
  model->AddSieve(1);
  model->SetSieveRow(1, 0, SieveRow{"hdr", "0x12", "0xff", "1", "0", "kill"});
  graph.Take();

  // The first entry of the selection counts, not the lowest row: {1, 0} copies row 1, whose
  // formula, source and sieve were changed above.
  const int row = model->NewVar({1, 0});
  ASSERT_EQ(row, 2);
  EXPECT_TRUE(model->GetRow(2) == model->GetRow(1));
  // Cells and sieves are copied, but id and tag are the new row's own. With a copied tag, packets
  // for row 2 would be taken for those of row 1.
  EXPECT_EQ(model->GetVar(2)->id, 2);
  EXPECT_EQ(model->GetFilter(2)->tag_onpass_v, 2);
  EXPECT_EQ(model->GetFilter(2)->mdir_val, 1);
  ASSERT_EQ(model->GetSieveCount(2), 1);
  EXPECT_TRUE(model->GetSieveRow(2, 0) == model->GetSieveRow(1, 0));
  // The copy has sieves of its own.
  model->DeleteSieves(2, {0});
  EXPECT_EQ(model->GetSieveCount(1), 1);
  EXPECT_EQ(graph.Take(), (Calls{"add 2@1"}));  // appended to the same destination
  ExpectListsMatchRows();
}

TEST_F(SourceModelTest, NextIdIsTheSmallestUnused) {
  MakeRows({"Disabled", "Disabled", "Disabled"});
  // The move makes ids and row numbers differ, so a search by row number or for the highest id
  // would fail here. At the end row 0 holds id 1, and the free id is 0.
  model->MoveSelected({1}, true);  // ids 1, 0, 2
  model->DeleteVar(2);             // ids 1, 0
  EXPECT_EQ(model->GetVar(0)->id, 1);
  EXPECT_EQ(model->NextFreeVarId(), 2);
  model->DeleteVar(1);  // id 1 alone
  EXPECT_EQ(model->NextFreeVarId(), 0);
}

// The lists hold what Led and Graph must receive, in order. Log has no field because none of the
// cases may touch it; the loop checks that itself.
struct BookkeepingCase {
  const char* what;
  std::vector<const char*> rows;  // "dst" of each row before the step
  std::function<void(SourceModel&)> step;
  Calls led, graph;  // the calls the step makes
};

// Steps on several rows depend on their order. A block moving down starts with its lowest row, so
// "swap 1 2" comes before "swap 0 1". Rows 1 and 3 of five are Led's entries 1 and 2; deleting
// from the bottom gives "remove 2", then "remove 1", whereas the other way round the second index
// would have shifted.
TEST_F(SourceModelTest, DestinationIndicesFollowEveryOperation) {
  // Indices count within one destination's list, not in the table. In "dst Graph to Led", Led
  // holds rows 0 and 3 and Graph rows 1 and 2; changing row 2 removes Graph's entry 1 and puts the
  // variable between Led's two, at 1. Passing a row of another destination makes no call, because
  // neither list changes its order.
  const BookkeepingCase cases[] = {
      {"up within one destination", {"Graph", "Led", "Led"}, [](SourceModel& m) { m.MoveSelected({2}, true); },
       {"swap 1 0"}, {}},
      {"up past another destination", {"Graph", "Led", "Led"}, [](SourceModel& m) { m.MoveSelected({1}, true); },
       {}, {}},
      {"down past another destination", {"Led", "Graph", "Led"},
       [](SourceModel& m) { m.MoveSelected({0, 1}, false); }, {"swap 0 1"}, {}},
      {"down a block", {"Led", "Led", "Led", "Graph"}, [](SourceModel& m) { m.MoveSelected({0, 1}, false); },
       {"swap 1 2", "swap 0 1"}, {}},
      {"dst Graph to Led", {"Led", "Graph", "Graph", "Led"},
       [](SourceModel& m) { m.SetCell(2, COL_DST, "Led"); }, {"add 2@1"}, {"remove 1"}},
      {"dst to Disabled", {"Graph", "Graph"}, [](SourceModel& m) { m.SetCell(0, COL_DST, "Disabled"); }, {},
       {"remove 0"}},
      {"another cell", {"Graph", "Led", "Graph"}, [](SourceModel& m) { m.SetCell(2, COL_MASK, "0xff"); }, {},
       {"update 1"}},
      {"src cell", {"Graph"}, [](SourceModel& m) { m.SetCell(0, COL_SRC, "x"); }, {}, {}},
      {"delete rows 1 and 3 of five", {"Led", "Led", "Graph", "Led", "Led"},
       [](SourceModel& m) { m.DeleteRows({1, 3}); }, {"remove 2", "remove 1"}, {}},
      {"new copies into the destination", {"Led", "Graph", "Led"}, [](SourceModel& m) { m.NewVar({1}); }, {},
       {"add 3@1"}},
  };
  for (const BookkeepingCase& c : cases) {
    SCOPED_TRACE(c.what);
    while (model->GetRowCount() > 0) model->DeleteVar(0);
    // MakeRows also throws away the removals made by the emptying loop, so the step starts with no
    // recorded calls and with ids equal to row numbers.
    MakeRows(c.rows);
    ExpectListsMatchRows();
    c.step(*model);
    EXPECT_EQ(led.Take(), c.led);
    EXPECT_EQ(graph.Take(), c.graph);
    EXPECT_TRUE(log.Take().empty());
    // The calls can match the table and still leave a list out of step with the rows, so the
    // result is compared as well.
    ExpectListsMatchRows();
  }
}

TEST_F(SourceModelTest, MovedRowsKeepTheirCellsVariablesAndFilters) {
  MakeRows({"Led", "Graph", "Log", "Led"});
  // The addresses are compared after the move: a swap has to carry the variable and filter objects
  // along with the row, since destinations hold pointers to those variables.
  const Variable* v3 = model->GetVar(3);
  const Filter* f3 = model->GetFilter(3);
  EXPECT_EQ(model->MoveSelected({3}, true), (std::vector<int>{2}));
  EXPECT_EQ(model->GetVar(2), v3);
  EXPECT_EQ(model->GetFilter(2), f3);
  EXPECT_EQ(model->GetRow(2)[COL_NAME], "v3");
  EXPECT_EQ(f3->tag_onpass_v, v3->id);
}

// selectedAfter lists the new row numbers in the order the rows are handled: from the top when
// moving up, from the bottom when moving down.
struct MoveCase {
  std::vector<int> selected;
  bool up;
  std::vector<int> selectedAfter;
  const char* namesAfter;  // rows v0..v3 by number
};

TEST_F(SourceModelTest, MovingSelectedRowsKeepsBlocksAtTheEdgesInOrder) {
  // A selected row at the edge stays, and the next selected row does not jump over it. For {0, 2}
  // up, row 0 stays and row 2 trades places with row 1, giving 0213 and {0, 1}. For {0, 1} down,
  // v1 passes v2 first and v0 follows, giving 2013 and {2, 1}.
  const MoveCase cases[] = {
      {{2}, true, {1}, "0213"},
      {{0, 1}, true, {0, 1}, "0123"},     // a block at the top stays
      {{1, 0}, true, {0, 1}, "0123"},     // whatever order the selection was made in
      {{0, 2}, true, {0, 1}, "0213"},
      {{1, 2}, true, {0, 1}, "1203"},
      {{2, 3}, false, {3, 2}, "0123"},    // a block at the bottom stays
      {{3, 1}, false, {3, 2}, "0213"},
      {{0, 1}, false, {2, 1}, "2013"},
  };
  for (const MoveCase& c : cases) {
    while (model->GetRowCount() > 0) model->DeleteVar(0);
    MakeRows({"Led", "Led", "Led", "Led"});
    const std::vector<int> after = model->MoveSelected(c.selected, c.up);
    std::string names;
    // Takes the digit that ends "v0" to "v3". This works for up to ten rows, as the last character
    // is unique no longer than that.
    for (const wxString& n : Column(COL_NAME)) names += static_cast<char>(n.Last().GetValue());
    EXPECT_EQ(names, c.namesAfter) << (c.up ? "up" : "down") << " " << c.selected.size();
    EXPECT_EQ(after, c.selectedAfter) << c.namesAfter;
    ExpectListsMatchRows();
  }
}

TEST_F(SourceModelTest, DeletingARowTakesItsFilterOutOfRouting) {
  AddIface("A");
  model->RefreshSources();
  MakeRows({"Graph", "Graph"});
  // One packet is queued once for each filter it passes, here in row order.
  EXPECT_EQ(Route(graph, 0), (std::vector<int>{0, 1}));
  model->DeleteRows({0});
  // The remaining variable is now in row 0 but keeps id 1, and the tag goes with the id, not with
  // the row.
  EXPECT_EQ(Route(graph, 0), (std::vector<int>{1}));
  EXPECT_EQ(graph.Ids(), (std::vector<int>{1}));
  model.reset();  // the editor goes: nothing of it is routed any more
  EXPECT_TRUE(Route(graph, 0).empty());
}

TEST_F(SourceModelTest, RowOfADeletedInterfaceIsFedByNoOther) {
  AddIface("A");
  AddIface("B");
  model->RefreshSources();
  MakeRows({"Graph", "Graph"});
  model->SetCell(1, COL_SRC, "B");
  // "A" is deleted: "B" moves to index 0.
  mux.AddRemoveIface(ifaces[0].get(), false);
  // Rows hold a name while filters test an index, so names have to be resolved again. Row 1 goes
  // from index 1 to 0; row 0 had index 0, which now belongs to "B", and must stop matching it.
  model->RefreshSources();
  EXPECT_EQ(model->SourceChoices(), (std::vector<wxString>{"B", "Lo: B"}));
  EXPECT_TRUE(model->SourceMissing(0));
  EXPECT_FALSE(model->SourceMissing(1));
  EXPECT_EQ(Route(graph, 0), (std::vector<int>{1}));  // only B's own row
  // Naming an existing interface again feeds the row.
  model->SetCell(0, COL_SRC, "B");
  EXPECT_FALSE(model->SourceMissing(0));
  EXPECT_EQ(Route(graph, 0), (std::vector<int>{0, 1}));
  mux.AddRemoveIface(ifaces[0].get(), true);  // for TearDown
}

struct CellCase {
  int col;
  const char* text;
  std::function<void(const Variable&)> check;
};

TEST_F(SourceModelTest, CellsReadIntoTheVariable) {
  // Unreadable text has a fallback per column: colour 0, pair -1 on the X axis, mask 0, and for
  // the type the one already set. Pairs are stored from 0, so "Y 5" becomes 4 and "Y 6" is out of
  // range. A mask is read as hex with or without "0x", a position from its leading number.
  const CellCase cases[] = {
      {COL_NAME, "speed", [](const Variable& v) { EXPECT_EQ(v.name, "speed"); }},
      {COL_GROUP, "motor", [](const Variable& v) { EXPECT_EQ(v.group, "motor"); }},
      {COL_COLOR, "Orange", [](const Variable& v) { EXPECT_EQ(v.colour, 0xFFB400); }},
      {COL_COLOR, "Purple", [](const Variable& v) { EXPECT_EQ(v.colour, 0x9221D9); }},
      {COL_COLOR, "orange", [](const Variable& v) { EXPECT_EQ(v.colour, 0); }},  // exact names only
      {COL_XY, "X 1", [](const Variable& v) { EXPECT_EQ(v.xyPair, 0); EXPECT_FALSE(v.xyAxisY); }},
      {COL_XY, "Y 5", [](const Variable& v) { EXPECT_EQ(v.xyPair, 4); EXPECT_TRUE(v.xyAxisY); }},
      {COL_XY, "Y 6", [](const Variable& v) { EXPECT_EQ(v.xyPair, -1); EXPECT_FALSE(v.xyAxisY); }},
      {COL_MASK, "0xff00", [](const Variable& v) { EXPECT_EQ(v.mask, 0xFF00u); }},
      {COL_MASK, "ff", [](const Variable& v) { EXPECT_EQ(v.mask, 0xFFu); }},
      {COL_MASK, "0x1FFFFFFFF", [](const Variable& v) { EXPECT_EQ(v.mask, 0xFFFFFFFFu); }},
      {COL_MASK, "zz", [](const Variable& v) { EXPECT_EQ(v.mask, 0u); }},
      {COL_POS, "12", [](const Variable& v) { EXPECT_EQ(v.pos, 12); }},
      {COL_POS, "7 bytes", [](const Variable& v) { EXPECT_EQ(v.pos, 7); }},
      {COL_POS, "-1", [](const Variable& v) { EXPECT_EQ(v.pos, -1); }},
      {COL_TYPE, "S16BE", [](const Variable& v) { EXPECT_STREQ(v.type->name, "S16BE"); }},
      {COL_TYPE, "s16be", [](const Variable& v) { EXPECT_STREQ(v.type->name, "U8"); }},  // unknown: unchanged
  };
  for (const CellCase& c : cases) {
    while (model->GetRowCount() > 0) model->DeleteVar(0);
    // The unknown type needs a fresh row: it must leave the default U8 in place, not the S16BE of
    // the case before.
    model->NewVar({});
    model->SetCell(0, c.col, c.text);
    SCOPED_TRACE(std::string(kSourceColumnLabels[c.col]) + "=" + c.text);
    c.check(*model->GetVar(0));
  }
}

TEST_F(SourceModelTest, FormulaErrorIsFlaggedAndYieldsTheErrorValue) {
  model->NewVar({});
  // With the default mask of 0 the formula would get 0 whatever the byte is; 0xff lets the 5
  // through.
  model->SetCell(0, COL_MASK, "0xff");
  model->SetCell(0, COL_MATH, "x*2+");
  EXPECT_TRUE(model->MathError(0));
  const uint8_t byte = 5;
  model->GetVar(0)->Extract(&byte, 1);
  // INT64_MIN marks a value whose formula could not be used. Once the formula is corrected the
  // same byte gives 5 * 2 = 10, so the error does not stick.
  EXPECT_EQ(model->GetVar(0)->value, INT64_MIN);
  model->SetCell(0, COL_MATH, "x*2");
  EXPECT_FALSE(model->MathError(0));
  model->GetVar(0)->Extract(&byte, 1);
  EXPECT_EQ(model->GetVar(0)->value, 10);
}

TEST_F(SourceModelTest, SieveRowsReadAndDelete) {
  model->NewVar({});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(model->AddSieve(0), i);
  EXPECT_TRUE(model->GetSieveRow(0, 0) == (SieveRow{"", "0x0", "0x0", "0", "0", "pass"}));
  Sieve* s0 = model->GetFilter(0)->sieves.Item(0);
  // Written to the sieve directly, because the row's text carries 32 bits. The cells then show the
  // lower half: 0x123456789ABCDEF0 reads as 0x9abcdef0.
  s0->val = 0x123456789ABCDEF0ull;
  s0->mask = ~0ull;
  EXPECT_TRUE(model->GetSieveRow(0, 0) == (SieveRow{"", "0x9abcdef0", "0xffffffff", "0", "0", "pass"}));
  // Editing any cell of the row rewrites all six fields; the upper 32 bits go.
  model->SetSieveRow(0, 0, SieveRow{"id", "0x9abcdef0", "0xffffffff", "2", "1", "kill"});
  EXPECT_EQ(s0->val, 0x9ABCDEF0ull);
  EXPECT_EQ(s0->mask, 0xFFFFFFFFull);
  EXPECT_EQ(s0->len, 2);
  EXPECT_EQ(s0->pos, 1);
  EXPECT_FALSE(s0->pass_onmatch);
  EXPECT_EQ(s0->name, "id");
  model->SetSieveRow(0, 0, SieveRow{"id", "1", "1", "1", "1", "Pass"});  // case-sensitive
  EXPECT_FALSE(s0->pass_onmatch);
  model->GetFilter(0)->sieves.Item(1)->name = "middle";
  // The numbers mean the rows as they were before the call, in whatever order they are given. If 0
  // went first without care for this, the last sieve would slide to index 1 and 2 would point past
  // the end.
  model->DeleteSieves(0, {2, 0});
  ASSERT_EQ(model->GetSieveCount(0), 1);
  // The filter stores its count beside the array, so a deletion has to update both.
  EXPECT_EQ(model->GetFilter(0)->sieveCount, 1);
  EXPECT_EQ(model->GetSieveRow(0, 0)[SIEVE_NAME], "middle");
}

// selectedVar is -1 when there is no single selected row, which includes the case with two
// selected.
struct ControlsCase {
  bool running;
  int rows, selectedRows, selectedVar, sieveRows;
  SourceControls expected;
};

TEST(SourceControls, EnabledFromLockAndSelection) {
  // While running, all seven controls are off. Otherwise moving needs a selection and at least two
  // rows, deleting a variable needs a row but no selection, and the sieve controls need a single
  // selected variable. Deleting a sieve also needs a sieve to be there.
  const ControlsCase cases[] = {
      {false, 0, 0, -1, 0, {true, false, false, true, false, false, false}},
      {false, 1, 1, 0, 0, {true, true, false, true, true, false, true}},
      {false, 2, 1, 0, 1, {true, true, true, true, true, true, true}},
      {false, 2, 0, -1, 0, {true, true, false, true, false, false, false}},
      {false, 3, 2, -1, 0, {true, true, true, true, false, false, false}},  // two rows: no sieves shown
      {true, 2, 1, 0, 1, {false, false, false, false, false, false, false}},
  };
  for (const ControlsCase& c : cases) {
    const SourceControls s = SourceModel::EnabledControls(c.running, c.rows, c.selectedRows, c.selectedVar, c.sieveRows);
    const SourceControls& e = c.expected;
    // Both lists name the fields in the same order, so the position in a failure message tells
    // which control differs.
    EXPECT_EQ((std::vector<bool>{s.newVar, s.delVar, s.upDown, s.varGrid, s.newSieve, s.delSieve, s.sieveGrid}),
              (std::vector<bool>{e.newVar, e.delVar, e.upDown, e.varGrid, e.newSieve, e.delSieve, e.sieveGrid}))
        << c.running << " rows " << c.rows << " selected " << c.selectedRows << " sieves " << c.sieveRows;
  }
}

}  // namespace
