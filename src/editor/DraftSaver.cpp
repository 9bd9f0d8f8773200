#include "editor/DraftSaver.h"

#include "core/Receiver.h"
#include "editor/DraftMerge.h"
#include "editor/SettingsModel.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace corvane {

DraftSaver::DraftSaver(SettingsModel& model) : model_(model) {}

DraftSaver::~DraftSaver()
{
    stop();
}

void DraftSaver::stop()
{
    // What runs there reads the draft and posts back to the model; nothing is posted after this.
    worker_.stop();
    model_.scheduler_.cancel(saveWork_);
    saveWork_ = 0;
    model_.scheduler_.cancel(retryWork_);
    retryWork_ = 0;
}

void DraftSaver::scheduleSave()
{
    model_.scheduler_.cancel(saveWork_);
    saveWork_ = model_.scheduler_.schedule(SettingsModel::kSaveDelay, [this] {
        saveWork_ = 0;
        if (model_.dirty_)
            saveNow();
    });
}

struct DraftSaver::SaveJob {
    // Read on the worker until `lent` is done.
    const PadConfig* draft = nullptr;
    std::shared_ptr<const PadConfig> base;
    std::shared_ptr<const PadConfig> stored;
    std::string file;
    bool away = false;
    std::uint64_t editsAtStart = 0;
    std::promise<void> lent;
    std::promise<void> done;
    std::shared_future<void> finished = done.get_future().share();
    // Made ready: the successor of `stored`.
    std::optional<ConfigStore::Prepared> prepared;
    // When merged: the draft as handed over, the result for the draft, and what it replaced.
    std::shared_ptr<const PadConfig> handedOver;
    std::shared_ptr<PadConfig> merged;
    draftMerge::Report report;
    // The copy's status keys were normalised: the draft's are too when it is kept.
    bool normalized = false;
};

bool DraftSaver::large() const
{
    return model_.receiver_.configStore().fileSize() >= model_.offThreadBytes;
}

void DraftSaver::settleLend()
{
    if (!lent_.valid())
        return;
    lent_.wait();
    lent_ = {};
}

void DraftSaver::letGo(std::shared_ptr<const PadConfig> document)
{
    if (!document || !worker_.started() || flushing_)
        return;
    QMetaObject::invokeMethod(&worker_.context(), [document = std::move(document)]() mutable { document.reset(); },
                              Qt::QueuedConnection);
}

void DraftSaver::saveNow()
{
    model_.scheduler_.cancel(saveWork_);
    saveWork_ = 0;
    model_.scheduler_.cancel(retryWork_);
    retryWork_ = 0;
    if (job_) {
        saveAgain_ = true; // after the one under way, on what it stored
        return;
    }
    saveAgain_ = false;
    // A large draft is normalised in the copy the worker makes of it.
    const bool away = !flushing_ && large();
    if (!away && SettingsModel::normalizeDraft(model_.mutableDraft()))
        emit model_.draftChanged();
    startSave(away);
}

void DraftSaver::startSave(bool away)
{
    auto job = std::make_shared<SaveJob>();
    job->draft = &model_.draft_;
    job->base = model_.base_;
    job->stored = model_.receiver_.document();
    job->file = model_.receiver_.configFile();
    job->away = away;
    job->editsAtStart = model_.edits_;
    job_ = job;
    lent_ = job->lent.get_future().share();
    if (!away) {
        prepareSave(*job);
        finishSave(job);
        return;
    }
    // stop() waits for the worker, so `this` outlives what runs there.
    QMetaObject::invokeMethod(
        &worker_.context(),
        [this, job] {
            prepareSave(*job);
            QMetaObject::invokeMethod(
                &model_, [this, job] {
                    if (job_ == job)
                        finishSave(job);
                }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void DraftSaver::prepareSave(SaveJob& job)
{
    PadConfig draft = *job.draft;
    job.lent.set_value();
    job.normalized = SettingsModel::normalizeDraft(draft);
    if (job.base != job.stored) {
        job.handedOver = std::make_shared<const PadConfig>(draft);
        draft = draftMerge::merge(*job.base, std::move(draft), *job.stored, job.report);
        job.merged = std::make_shared<PadConfig>(draft);
    }
    const std::int64_t revision = job.stored->revision;
    // No successor of the last revision: the receiver refuses it and says why.
    PadConfig next = revision == std::numeric_limits<std::int64_t>::max()
        ? std::move(draft)
        : ConfigStore::successorOf(std::move(draft), revision);
    job.prepared = job.away ? ConfigStore::prepareStaged(std::move(next), job.file, 0)
                            : ConfigStore::prepare(std::move(next));
    job.done.set_value();
}

void DraftSaver::finishSave(const std::shared_ptr<SaveJob>& job)
{
    job_.reset();
    settleLend();
    const auto outcome = model_.receiver_.saveDraft(std::move(*job->prepared), job->stored->revision);
    job->prepared.reset();
    if (outcome.stale) {
        // A pad's edit was stored meanwhile: merged onto that one now.
        letGo(std::move(job->handedOver));
        letGo(std::move(job->merged));
        saveNow();
        return;
    }
    if (!outcome.saved) {
        letGo(std::move(job->handedOver));
        letGo(std::move(job->merged));
        saveFailed();
        if (saveAgain_ && model_.dirty_)
            saveNow();
        return;
    }
    for (const auto& line : draftMerge::activityLines(job->report))
        model_.receiver_.logActivity(line);
    failures_ = 0;
    setSaveFailing(false);
    const bool editedSince = model_.edits_ != job->editsAtStart;
    auto stored = model_.receiver_.document();
    if (job->merged && !editedSince) {
        model_.adopt(std::move(*job->merged), stored);
        letGo(std::move(job->merged));
        letGo(std::move(job->handedOver));
        return;
    }
    letGo(std::exchange(model_.base_, stored));
    model_.baseRevision_ = stored->revision;
    if (job->merged) {
        // The edits since were made on the draft as handed over: merged onto the stored result
        // at the next save, which they have scheduled.
        model_.base_ = std::move(job->handedOver);
        letGo(std::move(job->merged));
    } else {
        letGo(std::move(job->handedOver));
        model_.draft_.revision = stored->revision;
        model_.draft_.schemaVersion = stored->schemaVersion;
        // Rare (a control newly driving the DAW): the keys the stored document got.
        if (job->normalized && SettingsModel::normalizeDraft(model_.draft_))
            emit model_.draftChanged();
    }
    if (!editedSince)
        model_.setDirty(false);
    else if (saveAgain_)
        saveNow();
}

void DraftSaver::saveFailed()
{
    ++failures_;
    auto delay = SettingsModel::kFirstRetry;
    for (int i = 1; i < failures_ && delay < SettingsModel::kLongestRetry; ++i)
        delay *= 2;
    delay = std::min(delay, SettingsModel::kLongestRetry);
    model_.scheduler_.cancel(retryWork_);
    retryWork_ = model_.scheduler_.schedule(delay, [this] {
        retryWork_ = 0;
        if (model_.dirty_)
            saveNow();
    });
    setSaveFailing(true);
}

void DraftSaver::setSaveFailing(bool failing)
{
    if (saveFailing_ == failing)
        return;
    saveFailing_ = failing;
    emit model_.saveFailingChanged();
}

bool DraftSaver::flushPendingSave()
{
    flushing_ = true;
    if (auto job = job_) {
        job->finished.wait();
        if (job_ == job)
            finishSave(job);
    }
    if (model_.dirty_)
        saveNow();
    flushing_ = false;
    return !model_.dirty_;
}

void DraftSaver::storeDidChange()
{
    auto stored = model_.receiver_.document();
    if (stored == model_.base_ || model_.dirty_ || job_)
        return; // the draft's own save, or an unsaved draft that its save merges
    if (reloading_)
        return; // looked at again when that one is done
    if (!large()) {
        model_.reloadFromServer();
        return;
    }
    reloading_ = true;
    QMetaObject::invokeMethod(
        &worker_.context(),
        [this, stored] {
            auto copy = std::make_shared<PadConfig>(*stored);
            QMetaObject::invokeMethod(
                &model_, [this, stored, copy] { finishReload(stored, copy); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void DraftSaver::finishReload(std::shared_ptr<const PadConfig> stored, std::shared_ptr<PadConfig> copy)
{
    reloading_ = false;
    if (model_.dirty_ || job_ || model_.receiver_.document() != stored) {
        letGo(std::move(copy));
        storeDidChange(); // a newer document, or nothing to do
        return;
    }
    model_.adopt(std::move(*copy), std::move(stored));
    letGo(std::move(copy));
}

} // namespace corvane
