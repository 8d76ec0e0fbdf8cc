#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/BlockDistribution.h"

using namespace quarnel;

namespace {

// This process as part `part` of two, the other part's answers scripted: its
// block is filled with the values it would compute, and it reports a failure
// of its own block when told to.
class TScriptedPeer : public TBlockDistribution {
 public:
  TScriptedPeer(int part, bool peerFails) : part_(part), peerFails_(peerFails) {}
  int Parts() const override { return 2; }
  int Part() const override { return part_; }
  void Gather(void* data, std::size_t count, std::size_t itemBytes) override {
    ++gathers;
    const int peer = 1 - part_;
    auto* items = static_cast<double*>(data);
    ASSERT_EQ(itemBytes, sizeof(double));
    for (std::size_t i = BlockBegin(count, peer, 2); i < BlockBegin(count, peer + 1, 2); ++i) items[i] = 2.0 * i;
  }
  long double Min(long double value) override { return peerFails_ ? std::min(value, 0.0L) : value; }
  int gathers = 0;

 private:
  int part_;
  bool peerFails_;
};

struct TDistributionGuard {
  explicit TDistributionGuard(TBlockDistribution* d) { SetBlockDistribution(d); }
  ~TDistributionGuard() { SetBlockDistribution(nullptr); }
};

// Both parts' blocks end up in place; a block that throws, here or on the
// other process, ends the call on this process too, before any gather (a
// process that went on to the gather would wait there for ever).
TEST(DistributedFor, GathersBothBlocksOrFailsOnEveryProcessAlike) {
  struct TCase {
    int Part;
    bool ThrowHere, PeerFails;
    const char* Expected;  ///< nullptr: no exception
  } const cases[] = {
      {0, false, false, nullptr},    {1, false, false, nullptr},       {0, true, false, "runtime_error"},
      {1, false, true, "bad_alloc"}, {0, true, true, "runtime_error"},
  };
  for (const TCase& c : cases) {
    TScriptedPeer peer(c.Part, c.PeerFails);
    TDistributionGuard guard(&peer);
    std::vector<double> items(101, -1.0);
    const char* thrown = nullptr;
    try {
      DistributedFor<double>(items.size(), items.data(), [&](std::size_t i) {
        if (c.ThrowHere && i % 7 == 3) throw std::runtime_error("block");
        items[i] = 2.0 * i;
      });
    } catch (const std::bad_alloc&) {
      thrown = "bad_alloc";
    } catch (const std::runtime_error&) {
      thrown = "runtime_error";
    }
    const std::string label = "part " + std::to_string(c.Part) + (c.ThrowHere ? ", throws here" : "") +
                              (c.PeerFails ? ", other part fails" : "");
    if (c.Expected) {
      EXPECT_STREQ(thrown, c.Expected) << label;
      EXPECT_EQ(peer.gathers, 0) << label;
    } else {
      EXPECT_EQ(thrown, nullptr) << label;
      EXPECT_EQ(peer.gathers, 1) << label;
      for (std::size_t i = 0; i < items.size(); ++i) ASSERT_EQ(items[i], 2.0 * i) << label << ", item " << i;
    }
  }
}

}  // namespace
