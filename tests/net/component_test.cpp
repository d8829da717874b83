/*
 * Exercises TIdComponent's work and status notifications and the TIdAntiFreezeBase idle hook.
 * WorkBegin and WorkEnd calls are counted per direction, and only the outermost pair reaches the
 * handlers, with progress summed into a 64-bit count while the pair is open. ReportStatus fills a
 * fixed text for each status kind and hands it to OnStatus only when a handler is set. An
 * anti-freeze object counts as registered while it is alive and active, and HookInUse reports it
 * only on the test's own thread, not on another.
 */
#include "net/component.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "net/anti_freeze.h"

namespace td {
namespace {

TEST(ComponentWork, OnlyTheOutermostPairFiresAndCountsAre64Bit) {
  TIdComponent component;
  std::vector<std::string> events;
  component.OnWorkBegin = [&](TIdComponent&, TWorkMode, std::int64_t maximum) {
    events.push_back("begin " + std::to_string(maximum));
  };
  component.OnWork = [&](TIdComponent&, TWorkMode, std::int64_t count) {
    events.push_back("work " + std::to_string(count));
  };
  component.OnWorkEnd = [&](TIdComponent&, TWorkMode) { events.push_back("end"); };

  component.WorkProgress(TWorkMode::wkRead, 7);  // outside a pair: nothing
  component.WorkBegin(TWorkMode::wkRead, 100);
  // The nested begin's maximum of 5 is never reported, because only the outer WorkBegin fires.
  component.WorkBegin(TWorkMode::wkRead, 5);
  component.WorkProgress(TWorkMode::wkRead, 10);
  // 3'000'000'000 does not fit a 32-bit int. The reported 3000000010 is the running total 10 +
  // 3'000'000'000, so progress adds up within the pair.
  component.WorkProgress(TWorkMode::wkRead, 3'000'000'000);
  component.WorkEnd(TWorkMode::wkRead);
  component.WorkEnd(TWorkMode::wkRead);
  EXPECT_EQ(events, (std::vector<std::string>{"begin 100", "work 10", "work 3000000010", "end"}));

  // The directions count separately.
  events.clear();
  component.WorkBegin(TWorkMode::wkWrite, 1);
  // Read progress is dropped while only a write pair is open, because the read direction has no
  // open pair.
  component.WorkProgress(TWorkMode::wkRead, 1);
  component.WorkEnd(TWorkMode::wkWrite);
  EXPECT_EQ(events, (std::vector<std::string>{"begin 1", "end"}));
}

TEST(ComponentStatus, TextsAreFilledAndNothingHappensWithoutAHandler) {
  TIdComponent component;
  component.ReportStatus(TIdStatus::stResolving, "example.org");  // no handler: no effect
  std::vector<std::string> texts;
  component.OnStatus = [&](TIdComponent&, TIdStatus, const std::string& text) {
    texts.push_back(text);
  };
  component.ReportStatus(TIdStatus::stResolving, "example.org");
  // With no text the placeholder is left empty, giving "Resolving hostname .". A Connected status
  // ignores its text, and stText passes its text through unchanged.
  component.ReportStatus(TIdStatus::stResolving);
  component.ReportStatus(TIdStatus::stConnecting, "127.0.0.1");
  component.ReportStatus(TIdStatus::stConnected, "ignored");
  component.ReportStatus(TIdStatus::stText, "Chunk Started");
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Resolving hostname example.org.", "Resolving hostname .",
                                      "Connecting to 127.0.0.1.", "Connected.", "Chunk Started"}));
}

// Counts ProcessEvents calls so the test can see when IdleHook reaches a registered instance.
class CountingAntiFreeze : public TIdAntiFreezeBase {
 public:
  void ProcessEvents() override { ++calls; }
  int calls = 0;
};

TEST(AntiFreeze, HookRunsOnlyWhenRegisteredActiveAndOnTheMainThread) {
  EXPECT_FALSE(TIdAntiFreezeBase::HookInUse());
  TIdAntiFreezeBase::IdleHook(true);  // nothing registered: no effect
  {
    CountingAntiFreeze antiFreeze;
    EXPECT_EQ(antiFreeze.IdleTimeOut(), 250);
    EXPECT_TRUE(TIdAntiFreezeBase::HookInUse());
    // IdleHook(true) and IdleHook(false, true) each reach ProcessEvents and IdleHook(false) does
    // not, which gives the count of 2. With the second argument set, a call that is not idle gets
    // through too.
    TIdAntiFreezeBase::IdleHook(true);
    TIdAntiFreezeBase::IdleHook(false);  // only when idle, by default
    TIdAntiFreezeBase::IdleHook(false, true);
    EXPECT_EQ(antiFreeze.calls, 2);
    // IdleSlice caps the requested wait at the idle timeout. 125 stays 125 under the default 250,
    // drops to 40 once the timeout is 40, and a zero timeout is raised to 1.
    EXPECT_EQ(TIdAntiFreezeBase::IdleSlice(125), 125);
    antiFreeze.SetIdleTimeOut(40);
    EXPECT_EQ(TIdAntiFreezeBase::IdleSlice(125), 40);
    antiFreeze.SetIdleTimeOut(0);
    EXPECT_EQ(TIdAntiFreezeBase::IdleSlice(125), 1) << "a zero slice would spin";

    bool inUseElsewhere = true;
    std::thread other([&] { inUseElsewhere = TIdAntiFreezeBase::HookInUse(); });
    other.join();
    EXPECT_FALSE(inUseElsewhere);

    // Deactivating unregisters the hook while the object still lives. Destroying it at the end of
    // the block also leaves nothing registered.
    antiFreeze.SetActive(false);
    EXPECT_FALSE(TIdAntiFreezeBase::HookInUse());
  }
  EXPECT_FALSE(TIdAntiFreezeBase::HookInUse());
}

}  // namespace
}  // namespace td
