// What an authorised pad's messages do, and the configuration edits from pads, from the settings
// window and from a remembered volume preset.

#include "core/PadServer.h"

#include "control/ActionRunner.h"
#include "model/Graphemes.h"

#include <string>

namespace corvane {

namespace {

using Kind = PadEvent::Kind;

// Kinds that come often and say little: they never get a summary line.
bool quiet(Kind kind)
{
    return kind == Kind::scroll || kind == Kind::ping || kind == Kind::controlValue;
}

// The control's title, or the first characters of its id when it has none.
std::string label(const PadConfig::Control& control, const std::string& controlId)
{
    if (!control.title.empty())
        return control.title;
    std::string out;
    std::size_t n = 0;
    for (const auto& character : graphemes::split(controlId)) {
        if (n++ == 8)
            break;
        out += character;
    }
    return out;
}

const std::string kEditRefusedLine = " の直しは古い版からなので、PC の設定を送り直しました";
const std::string kEditRejected = "ほかの端末で設定が変わっていたので、Mac の設定を優先しました";
const std::string kEditNotWritten = "Mac に設定を保存できなかったので、元の設定に戻しました";

} // namespace

void PadServer::handle(PadEvent& event, Session& session)
{
    if (session.closing)
        return; // refused, or too many wrong codes: what follows does nothing
    if (event.kind == Kind::hello) {
        handleHello(event, session);
        return;
    }
    if (!session.helloDone)
        return;
    if (event.kind == Kind::pair) {
        handlePair(event, session);
        return;
    }
    if (!session.authorized)
        return;

    std::size_t dropped = 0; // characters of a text beyond what one message may type
    switch (event.kind) {
    case Kind::controlDown:
    case Kind::controlUp:
    case Kind::controlValue:
    case Kind::controlStep:
        handleControl(event, session);
        return; // control events never get the summary line
    case Kind::obs:
        if (event.obs)
            obs_->run(event.obs->op, event.obs->target);
        break;
    case Kind::ping: {
        HostMessage pong;
        pong.kind = HostMessage::Kind::pong;
        send(session, pong);
        break;
    }
    case Kind::configUpload:
        configUpload(session);
        break;
    case Kind::configEdit:
        configEdit(event, session);
        break;
    case Kind::openApp:
        system_->openAppNamed(event.name.value_or(std::string()));
        break;
    case Kind::text:
        dropped = injector_->type(event.text.value_or(std::string()), session.id);
        break;
    case Kind::media:
        // Volume keys are the program's own; the rest go to the desktop as keys.
        if (event.media && !system_->systemKey(mediaKeyNumber(*event.media)))
            injector_->handle(event, session.id);
        break;
    default:
        injector_->handle(event, session.id);
        break;
    }
    if (!quiet(event.kind))
        log(session.name + ": " + event.summary());
    if (dropped > 0)
        log(session.name + ": " + textDroppedLine(dropped));
}

std::string PadServer::textDroppedLine(std::size_t dropped)
{
    return "文字が多すぎるので " + std::to_string(dropped) + " 文字を省きました";
}

void PadServer::handleControl(const PadEvent& event, Session& session)
{
    if (!event.controlId)
        return;
    const PadConfig::Control* found = configStore_->findControl(*event.controlId);
    if (!found) {
        // Edited away while held down: what it holds must still go up.
        if (event.kind == Kind::controlUp)
            runner_->releaseRemoved(*event.controlId, session.id);
        return;
    }
    const PadConfig::Control& control = *found;
    if (event.kind == Kind::controlValue) {
        runner_->setValue(control, event.value.value_or(0), session.id);
        return; // many a second while a fader moves: no line
    }
    // Taken before the runner goes: releasing a volume preset may store a new configuration,
    // and `control` goes with the old one.
    std::string line = session.name + ": ";
    switch (event.kind) {
    case Kind::controlDown:
        line += "↓";
        break;
    case Kind::controlUp:
        line += "↑";
        break;
    default:
        line += "回す " + std::to_string(event.steps.value_or(0));
        break;
    }
    line += " " + label(control, *event.controlId);
    switch (event.kind) {
    case Kind::controlDown:
        runner_->press(control, session.id);
        break;
    case Kind::controlUp:
        runner_->release(control, session.id);
        break;
    default:
        runner_->step(control, event.steps.value_or(0), session.id);
        break;
    }
    log(line);
}

void PadServer::configUpload(Session& session)
{
    sendConfig(session); // what the pad sends along is not used
}

void PadServer::configEdit(PadEvent& event, Session& session)
{
    // Decoded once and moved on from there: the document is not copied on its way to the store.
    auto result = ConfigStore::ApplyResult::refused;
    if (readyEdit_)
        result = configStore_->apply(std::move(*readyEdit_), event.revision);
    else if (event.config)
        result = configStore_->apply(std::move(*event.config), event.revision);
    switch (result) {
    case ConfigStore::ApplyResult::saved:
        writeSucceeded();
        broadcastConfig(); // the sender too: that is how it learns its new revision
        break;
    case ConfigStore::ApplyResult::notWritten:
        // Not on disk, so not stored: the pad goes back to what is.
        writeFailed(session.name + kEditNotStored, notWrittenText(configStore_->writeFailure()));
        rejectEdit(session, kEditNotWritten);
        break;
    case ConfigStore::ApplyResult::refused:
        log(session.name + kEditRefusedLine);
        rejectEdit(session, kEditRejected);
        break;
    }
}

void PadServer::rejectEdit(Session& session, const std::string& text)
{
    HostMessage rejected;
    rejected.kind = HostMessage::Kind::editRejected;
    rejected.message = text;
    send(session, rejected);
    sendConfig(session);
}

std::string PadServer::notWrittenText(const std::optional<ConfigStore::WriteFailure>& failure)
{
    if (!failure)
        return kNotWritten;
    return std::string(failure->folder ? "（設定フォルダに書き込めません: " : "（設定ファイルに書き込めません: ") + failure->path
        + ": " + failure->reason + "）";
}

bool PadServer::storeNext(const PadConfig& draft, const std::string& failureLine, std::string* reason, bool retried)
{
    auto fail = [&](const std::string& why) {
        log(failureLine + why);
        if (reason)
            *reason = why;
        return false;
    };
    auto next = configStore_->successor(draft);
    if (!next)
        return fail(kNoNextRevision);
    if (!configStore_->save(std::move(*next))) {
        const std::string why = notWrittenText(configStore_->writeFailure());
        writeFailed(failureLine, why, retried);
        if (reason)
            *reason = why;
        return false;
    }
    writeSucceeded();
    return true;
}

void PadServer::writeFailed(const std::string& line, const std::string& reason, bool retried)
{
    failingWrite_ = true;
    // Retries on a timer fail the same way each time: said once, and again for a new reason.
    if (retried) {
        if (failingRetry_ == reason)
            return;
        failingRetry_ = reason;
    }
    log(line + reason);
}

void PadServer::writeSucceeded()
{
    failingRetry_.reset();
    if (!failingWrite_)
        return;
    failingWrite_ = false;
    log(kWrittenAgain + configStore_->url());
}

bool PadServer::saveFromSettings(const PadConfig& draft, std::string* reason)
{
    if (!storeNext(draft, kSettingsNotStored, reason, true))
        return false;
    log("設定画面で保存しました（版 " + std::to_string(configStore_->config().revision) + "）");
    broadcastConfig();
    return true;
}

PadServer::SettingsSave PadServer::saveFromSettings(ConfigStore::Prepared draft, std::int64_t basedOn,
                                                    std::string* reason)
{
    auto fail = [&](const std::string& why) {
        log(kSettingsNotStored + why);
        if (reason)
            *reason = why;
        return SettingsSave::failed;
    };
    if (basedOn == configStore_->config().revision && !configStore_->successor(PadConfig{})) {
        ConfigStore::discard(draft);
        return fail(kNoNextRevision);
    }
    switch (configStore_->apply(std::move(draft), basedOn)) {
    case ConfigStore::ApplyResult::refused:
        return SettingsSave::stale; // stored meanwhile: the editor makes it again on the new one
    case ConfigStore::ApplyResult::notWritten: {
        const std::string why = notWrittenText(configStore_->writeFailure());
        writeFailed(kSettingsNotStored, why, true);
        if (reason)
            *reason = why;
        return SettingsSave::failed;
    }
    case ConfigStore::ApplyResult::saved:
        break;
    }
    writeSucceeded();
    log("設定画面で保存しました（版 " + std::to_string(configStore_->config().revision) + "）");
    broadcastConfig();
    return SettingsSave::saved;
}

void PadServer::remember(const std::string& controlId, std::int64_t percent)
{
    PadConfig walked = configStore_->config();
    rememberInProfiles(walked.profiles, controlId, percent);
    // Stored and sent even when nothing matched.
    if (storeNext(walked, kRememberNotStored))
        broadcastConfig();
}

void PadServer::rememberInProfiles(std::vector<PadConfig::Profile>& profiles, const std::string& controlId,
                                   std::int64_t percent)
{
    for (auto& profile : profiles)
        for (auto& page : profile.pages)
            rememberInControls(page.controls, controlId, percent);
}

void PadServer::rememberInControls(std::vector<PadConfig::Control>& controls, const std::string& controlId,
                                   std::int64_t percent)
{
    for (auto& control : controls) {
        if (control.id == controlId && control.action && control.action->kind == PadConfig::ActionKind::system &&
            control.action->percent)
            control.action->percent = percent;
        if (control.children)
            rememberInControls(*control.children, controlId, percent);
    }
}

} // namespace corvane
