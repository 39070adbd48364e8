// NSProgress as Foundation keeps it, and WKDownload's progress as WebKit makes it: units and the
// fraction, a cancel that reaches the handler off the calling thread, and publishing that must be
// undone exactly once.
#include "bridge/bridge.h"
#include "standin/foundation/progress.h"
#include "standin/foundation/runloop.h"
#include "standin/foundation/url.h"
#include "standin/webkit/webkit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace progress_test {

using namespace bridge;

namespace {

id progressOf(int64_t total, int64_t completed) {
  id p = sendClass("NSProgress", "progressWithTotalUnitCount:", total);
  send<void>(p, "setCompletedUnitCount:", completed);
  return p;
}

TEST(Progress, UnitsAndFraction) {
  standin::pushPool();
  struct Case {
    int64_t total, completed;
    double fraction;
    bool indeterminate, finished;
  };
  const Case cases[] = {
      {100, 25, 0.25, false, false}, {100, 100, 1, false, true},
      {-1, 500, 0, true, false},                             // a download of unknown size
      {100, -1, 0, true, false},     {0, 0, 0, true, false}, // 0 of 0 says nothing yet
  };
  for (auto& c : cases) {
    id p = progressOf(c.total, c.completed);
    EXPECT_EQ(send<double>(p, "fractionCompleted"), c.fraction) << c.total << " " << c.completed;
    EXPECT_EQ(yes(p, "isIndeterminate"), c.indeterminate) << c.total << " " << c.completed;
    EXPECT_EQ(yes(p, "isFinished"), c.finished) << c.total << " " << c.completed;
  }
  standin::popPool();
}

// The file and its operation are entries of the user info, under Foundation's exported keys.
TEST(Progress, FileEntriesAreUserInfo) {
  standin::pushPool();
  id p = progressOf(10, 0);
  send<void>(p, "setFileURL:", sendClass("NSURL", "fileURLWithPath:", str("/tmp/a.part")));
  send<void>(p, "setFileOperationKind:", constant("NSProgressFileOperationKindDownloading"));
  id info = send(p, "userInfo");
  EXPECT_EQ(standin::filePath(send(info, "objectForKey:", constant("NSProgressFileURLKey"))),
            "/tmp/a.part");
  EXPECT_EQ(text(send(info, "objectForKey:", constant("NSProgressFileOperationKindKey"))),
            "NSProgressFileOperationKindDownloading");
  EXPECT_EQ(text(constant("NSProgressKindFile")), "NSProgressKindFile");
  standin::popPool();
}

// "Your closure won't be called on any particular queue": never on the thread that cancels.
TEST(Progress, CancelRunsTheHandlerOnAnotherThread) {
  standin::pushPool();
  id p = progressOf(10, 0);
  auto caller = std::this_thread::get_id();
  std::atomic<int> calls{0};
  std::atomic<bool> elsewhere{false};
  Block h = makeBlock<void>([&] {
    elsewhere = std::this_thread::get_id() != caller;
    calls++;
  });
  send<void>(p, "setCancellationHandler:", h);
  releaseBlock(h);
  send<void>(p, "cancel");
  send<void>(p, "cancel"); // stays cancelled, and the handler runs again
  standin::runLoop(standin::DefaultMode, [&] { return calls > 1; });
  EXPECT_TRUE(yes(p, "isCancelled"));
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(elsewhere);
  standin::popPool();
}

TEST(ProgressDeathTest, PublishedExactlyOnce) {
  EXPECT_DEATH(
      {
        standin::pushPool();
        id p = progressOf(10, 0);
        send<void>(p, "publish");
        send<void>(p, "publish");
      },
      "-\\[NSProgress publish\\]: .* is already published");
  EXPECT_DEATH(
      {
        standin::pushPool();
        send<void>(progressOf(10, 0), "unpublish");
      },
      "-\\[NSProgress unpublish\\]: .* is not published");
  EXPECT_DEATH(
      {
        id p = makeObj("NSProgress");
        send<void>(p, "publish");
        send<void>(p, "release");
      },
      "deallocated while published");
  // Finder offers no cancel for a file's progress that is not cancellable.
  EXPECT_DEATH(
      {
        standin::pushPool();
        id p = progressOf(10, 0);
        send<void>(p, "setKind:", constant("NSProgressKindFile"));
        send<void>(p, "setFileOperationKind:", constant("NSProgressFileOperationKindDownloading"));
        send<void>(p, "setFileURL:", sendClass("NSURL", "fileURLWithPath:", str("/tmp/a.part")));
        send<void>(p, "publish");
        standin::cancelPublished(p);
      },
      "not cancellable");
}

// WKDownload's progress, as WKDownload.mm makes it: of unknown size, a file being downloaded,
// cancellable, its cancel cancelling the download.
TEST(Progress, WebKitsDownloadProgress) {
  standin::pushPool();
  id download = standin::makeDownload(nullptr, nullptr, "a.zip");
  id p = send(download, "progress");
  EXPECT_EQ(send(download, "progress"), p); // one for the download's life
  EXPECT_EQ(send<int64_t>(p, "totalUnitCount"), -1);
  EXPECT_EQ(text(send(p, "kind")), "NSProgressKindFile");
  EXPECT_EQ(text(send(p, "fileOperationKind")), "NSProgressFileOperationKindDownloading");
  EXPECT_TRUE(yes(p, "isCancellable"));
  standin::downloadReceived(download, 300, 1000);
  EXPECT_EQ(send<int64_t>(p, "totalUnitCount"), 1000);
  EXPECT_EQ(send<int64_t>(p, "completedUnitCount"), 300);
  standin::downloadReceived(download, 600, -1); // no length announced
  EXPECT_EQ(send<int64_t>(p, "totalUnitCount"), -1);
  standin::downloadReceived(download, 0, 0); // an empty file: taken as it is
  EXPECT_EQ(send<int64_t>(p, "totalUnitCount"), 0);
  EXPECT_FALSE(standin::downloadEnded(download));
  send<void>(p, "cancel");
  standin::runLoop(standin::DefaultMode, [&] { return standin::downloadEnded(download); });
  EXPECT_TRUE(standin::downloadEnded(download));
  standin::popPool();
}

} // namespace

} // namespace progress_test
