// The job runner's worker: made suspended by its dialog, it runs the dialog's job once and
// ends; it does not free itself. Freed while it runs, it ends and waits for the job first.
#pragma once
#include "Vcl.h"

class TProgressForm;

class TProgressThread : public TThread {
 public:
  explicit TProgressThread(TProgressForm* form) : FForm(form) {}
  ~TProgressThread() override;
  UnicodeString ClassName() const override { return u"TProgressThread"; }

 protected:
  void Execute() override;

 private:
  TProgressForm* FForm;
};
