// The main window while a progress-window job runs (see MainFormJob_win.h).
#include "MainFormJob_win.h"

#include "MainForm_win.h"

namespace {
int jobsRunning = 0;
}  // namespace

bool mainFormJobRunning() { return jobsRunning > 0; }

MainFormJob::MainFormJob(TMainForm& form) : form_(form) {
  if (jobsRunning++ == 0 && form_.Handle() && IsWindowEnabled(form_.Handle())) {
    // As a modal window would: the progress window, owned by the main
    // window, stays usable (its "取消" is the job's cancel).
    EnableWindow(form_.Handle(), FALSE);
    disabled_ = true;
  }
}

MainFormJob::~MainFormJob() {
  --jobsRunning;
  if (disabled_) EnableWindow(form_.Handle(), TRUE);
}
