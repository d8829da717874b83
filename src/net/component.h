#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base_component.h"

namespace td {

enum class TIdStatus {
  stResolving,
  stConnecting,
  stConnected,
  stDisconnecting,
  stDisconnected,
  stText,
};

enum class TWorkMode { wkRead, wkWrite };

class TIdComponent;

using TIdStatusEvent =
    std::function<void(TIdComponent& sender, TIdStatus status, const std::string& statusText)>;
using TWorkBeginEvent =
    std::function<void(TIdComponent& sender, TWorkMode mode, std::int64_t workCountMax)>;
using TWorkEvent =
    std::function<void(TIdComponent& sender, TWorkMode mode, std::int64_t workCount)>;
using TWorkEndEvent = std::function<void(TIdComponent& sender, TWorkMode mode)>;

// Base of every transport component: status texts, byte-count progress per direction, and a
// share in the process's socket stack, which exists while any component does.
class TIdComponent : public TIdBaseComponent {
 public:
  TIdComponent();
  ~TIdComponent() override;

  // Fires OnStatus with the status text, its "%s" filled with argument.
  void ReportStatus(TIdStatus status, std::string_view argument = {});

  // Begin/end pairs nest; only the outermost pair fires its events, and progress counts
  // only inside a pair.
  virtual void WorkBegin(TWorkMode mode, std::int64_t workCountMax);
  virtual void WorkProgress(TWorkMode mode, std::int64_t count);
  virtual void WorkEnd(TWorkMode mode);
  // Whether a begin/end pair of the mode is open, so progress would count.
  bool Working(TWorkMode mode) const { return work_[mode == TWorkMode::wkRead ? 0 : 1].level > 0; }

  TIdStatusEvent OnStatus;
  TWorkBeginEvent OnWorkBegin;
  TWorkEvent OnWork;
  TWorkEndEvent OnWorkEnd;

  // The number of live components in the process.
  static int InstanceCount();

 private:
  struct WorkInfo {
    int level = 0;
    std::int64_t maximum = 0;
    std::int64_t count = 0;
  };
  WorkInfo& work(TWorkMode mode) { return work_[mode == TWorkMode::wkRead ? 0 : 1]; }

  WorkInfo work_[2];
};

}  // namespace td
