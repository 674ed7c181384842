// What a pass needs of its window: the repair host's log, repair rows and questions, and the plug-in list, the
// repair rows' states and the pass's end. The main dialog implements it; tests use a fake without a window.
// Every method may be called from the pass's threads.
#pragma once

#include <windows.h>

#include "repair/repair_host_win.h"

// The texts of one plug-in row, as the list shows them.
struct PluginRowText {
  LONG number;
  const wchar_t* name;
  const wchar_t* description;
  const wchar_t* level;  // "安全" or "危险"
  const wchar_t* type;
  const wchar_t* maker;
  const wchar_t* path;
};

struct IPassView : IRepairHost {
  virtual void ClearPluginRows() = 0;
  // Appends a row in the state "未清理", ticked or not; returns its index, or -1 when none could be added.
  virtual int AddPluginRow(const PluginRowText& row, bool ticked) = 0;
  virtual void SetPluginRowState(int row, const wchar_t* state) = 0;
  // The user may change the ticks until the scan ends.
  virtual bool IsPluginRowTicked(int row) = 0;
  virtual int RepairRowCount() = 0;
  virtual void SetRepairRowState(int row, const wchar_t* state) = 0;
  // The pass has written its log: the finish dialog, then the restart question when a repair asked for one
  // (RestartRequested). A view whose user is leaving shows neither.
  virtual void ShowPassEnd() = 0;
  // The pass's worker ends; engineRan is false when the engine never started (no callback came).
  virtual void FirstAidWorkerEnded(bool engineRan) = 0;

protected:
  ~IPassView() = default;
};
