#pragma once
// XyPlot: the XY graph's points and drawing, without any window: up to five
// pairs of graph variables, the preallocated point rings (two sets in sweep
// mode, one wrapping set in rolling mode) and the rendering of the drawn set
// into a 24-bit SDL surface.
//
// Not thread-safe by itself: XyGraph serialises every call under its
// recursive mutex (AddSample comes from the graph page's consumer thread,
// everything else from the GUI thread).
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct XyPoint {
  int64_t horizontal;  // the Y member's value
  int64_t vertical;    // the X member's value
  bool valid;
};

struct XyPair {
  int32_t yVar;  // graph variable with the "Y n" entry: the horizontal coordinate
  int32_t xVar;  // graph variable with the "X n" entry: the vertical coordinate
  bool yUpdated;
  bool xUpdated;
  uint32_t colour;  // 0xRRGGBB, the Y member's colour
};

// What the pair builder needs of one graph variable.
struct XyMember {
  int32_t xyPair;  // 0..4, or -1 when in no pair
  bool xyAxisY;    // the "Y" member of its pair
  uint32_t colour; // 0xRRGGBB
};

// Where the next point of a set goes and which points it holds.
struct XyRingState {
  uint32_t writeIndex = 0;   // slot of the next point
  uint32_t pointCount = 0;   // points stored, at most the ring size
  uint32_t oldestIndex = 0;  // slot of the oldest point once the ring wrapped
};

class XyPlot {
 public:
  static constexpr int kMaxPairs = 5;
  // The points per ring are clamped to what this memory allows for the
  // pairs and sets in use (the buffer dialog offers up to 16777215 points).
  static constexpr size_t kDefaultMemoryBudget = size_t{256} << 20;

  XyPlot() = default;
  XyPlot(const XyPlot&) = delete;
  XyPlot& operator=(const XyPlot&) = delete;

  // --- pairs (the page, while acquisition is stopped)
  void ClearPairs() { pairCount = 0; }
  // Appends a pair; false (and nothing written) when the table is full.
  bool AddPair(int32_t yVar, int32_t xVar, uint32_t colour);
  // Empties the table, then pairs every Y member i with every X member j of
  // the same pair number, in list order, as long as the table has room.
  // Returns the number of pairs that did not fit.
  int BuildPairs(const std::vector<XyMember>& vars);

  // --- storage
  // Sets the points per ring (at least 1, at most what the memory budget
  // allows) and preallocates the rings for the pairs in use: two sets in
  // sweep mode, one when accumulating (set `accumulate` first); when an
  // allocation fails, a smaller ring is tried. No points are kept. Returns
  // the points per ring in use, which is less than asked when the memory
  // did not allow more.
  uint32_t SetBufferSize(int64_t n);
  void SetMemoryBudget(size_t bytes) { memoryBudget_ = bytes; }

  // Stores one point per pair whose members have both been updated (see
  // the source for the exact rule). `values` and `valid` hold `count`
  // entries, indexed by graph variable.
  void AddSample(const int32_t* values, const int32_t* valid, size_t count);

  // Sweep mode, at a sweep end: the set just filled becomes the drawn one,
  // with exactly the points of the sweep it closes, and the other set starts
  // the next sweep empty (update flags cleared). Each set keeps its own
  // ring state, so points that arrive before the drawn set is drawn go into
  // the new sweep. Nothing in rolling mode.
  void Flip();
  // No stored points in either set, update flags cleared.
  void ResetRing();

  // --- drawing
  // Draws background, axis labels, grid, the drawn set's points and, when
  // `blink`, the blink square. `font` may be null (no labels).
  void Render(SDL_Surface* s, TTF_Font* font, bool blink);

  // Fields the page and XyGraph set directly.
  int32_t accumulate = 0;  // rolling mode: one wrapping set
  int32_t pointSize = 1;
  int32_t hMax = 10, hMin = 1;
  int32_t vMin = 1, vMax = 10;

  // State, readable for tests and the page.
  uint32_t ringSize = 1;
  int32_t drawSecond = 0;  // sweep: 0 = setB drawn, setA filled; 1 = the reverse
  int32_t pairCount = 0;
  int32_t allocatedPairs = 0;
  XyPair pairs[kMaxPairs] = {};

  // The ring state of the set being filled and of the set being drawn (the
  // same set when accumulating).
  const XyRingState& Filling() const { return state_[FillSet()]; }
  const XyRingState& Drawn() const { return state_[DrawnSet()]; }

  // The ring of pair `j` in the set being drawn (null when not allocated:
  // also a second set asked for after SetBufferSize allocated one).
  const XyPoint* DrawnRing(int j) const;

 private:
  using Ring = std::unique_ptr<XyPoint[]>;
  int FillSet() const { return drawSecond == 1 && !accumulate ? 1 : 0; }
  int DrawnSet() const { return accumulate || drawSecond == 1 ? 0 : 1; }
  Ring* Set(int set) { return set == 0 ? setA_ : setB_; }
  bool Allocate(uint32_t size, int sets);
  void DrawGrid(SDL_Surface* s, int w, int h);
  void DrawLabels(SDL_Surface* s, TTF_Font* font, int W, int h);
  void DrawPoints(SDL_Surface* s, int w, int h);

  Ring setA_[kMaxPairs];
  Ring setB_[kMaxPairs];
  XyRingState state_[2];  // of setA_ and setB_
  size_t memoryBudget_ = kDefaultMemoryBudget;
  bool blinkOn_ = false;
};
