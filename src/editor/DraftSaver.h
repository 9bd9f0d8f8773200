#pragma once
// How the settings window's draft reaches the store: the autosave timer, the save made ready
// away from the event loop for large documents, the merge onto a document a pad stored
// meanwhile, retries of a save that could not be written, and taking a newly stored document as
// the draft. It works on its SettingsModel's draft and reports through the model's signals.

#include "model/ConfigStore.h"
#include "model/PadConfig.h"
#include "model/WorkerThread.h"
#include "platform/Clock.h"

#include <cstdint>
#include <future>
#include <memory>

namespace corvane {

class SettingsModel;

class DraftSaver {
public:
    explicit DraftSaver(SettingsModel& model);
    DraftSaver(const DraftSaver&) = delete;
    DraftSaver& operator=(const DraftSaver&) = delete;
    // See stop.
    ~DraftSaver();
    // Cancels the pending save and retry, waits for a save or reload being made ready away from
    // the event loop, and drops it.
    void stop();

    bool busy() const { return job_ != nullptr || reloading_; }
    bool failing() const { return saveFailing_; }

    void scheduleSave();
    void saveNow();
    // False when the draft still holds edits that are not stored.
    bool flushPendingSave();
    void storeDidChange();

    // Waits until the worker has its own copy of the draft; before every change of the draft.
    void settleLend();
    // Lets go of a document on the worker, where its destruction does not hold up the event loop.
    void letGo(std::shared_ptr<const PadConfig> document);

private:
    struct SaveJob;
    bool large() const;
    void startSave(bool away);
    static void prepareSave(SaveJob& job);
    void finishSave(const std::shared_ptr<SaveJob>& job);
    void saveFailed();
    void setSaveFailing(bool failing);
    void finishReload(std::shared_ptr<const PadConfig> stored, std::shared_ptr<PadConfig> copy);

    SettingsModel& model_;
    Scheduler::Token saveWork_ = 0;
    std::shared_ptr<SaveJob> job_; // the save under way
    bool saveAgain_ = false;       // a save was asked for while one was under way
    bool flushing_ = false;        // at quit: everything on this thread
    std::shared_future<void> lent_; // done once the worker no longer reads the draft
    bool reloading_ = false;
    int failures_ = 0;
    Scheduler::Token retryWork_ = 0;
    bool saveFailing_ = false;
    WorkerThread worker_;
};

} // namespace corvane
