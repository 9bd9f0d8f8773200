/*
 * Builds the toolbox catalogue as rows that each carry a recipe, so a control comes into being
 * only when a row's make is called. The section functions fill rows through plain, for a fixed
 * look plus one action, or special, for controls with a factory of their own; both routes end in
 * bare, which sets the common fields. dawMixerProfile finds its buttons again by row id through
 * item, so those ids tie it to the Mackie section. The last two functions go from a desktop-entry
 * URL through applicationOf and drawIcon to a button or a PNG.
 */
#include "toolbox/Palette.h"

#include "platform/Applications.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <climits>
#include <cmath>

namespace corvane {

namespace Palette {

namespace {

using Kind = PadConfig::ControlKind;
using ActionKind = PadConfig::ActionKind;
using Action = PadConfig::Action;
using KeyStroke = PadConfig::KeyStroke;
using SystemKey = PadConfig::SystemKey;
using Op = OBSCommand::Op;

// Mac virtual key codes of the keys the catalogue presses.
constexpr std::uint16_t kKeyA = 0, kKeyS = 1, kKeyL = 37, kKeyPeriod = 47, kKeyMinus = 27, kKeyEquals = 24;
// kKeyCommand is pressed as a key of its own by the spotlight row; the other rows that need
// Command pass it as a modifier instead.
constexpr std::uint16_t kKeyCommand = 55, kKeyPageUp = 116, kKeyPageDown = 121, kKeyLeft = 123, kKeyRight = 124;
// The key where a PC keyboard has Print Screen (F13 on Apple's extended keyboards).
constexpr std::uint16_t kKeyPrint = 105;

// Sets the kind alone. The caller then fills the field that suits it, such as url, keys, obs or
// midi; the toggle and openApp rows use the result as it is.
Action action(ActionKind kind)
{
    Action a;
    a.kind = kind;
    return a;
}

// Passing no keys gives a shortcut action with nothing recorded yet, which is how the rows that
// wait for the user's own key start out.
Action shortcut(std::optional<KeyStroke> keys)
{
    Action a = action(ActionKind::shortcut);
    a.keys = std::move(keys);
    return a;
}

// An empty modifier list means the key is pressed bare, as for the arrow dial.
KeyStroke stroke(std::uint16_t code, std::vector<PadModifier> modifiers)
{
    return KeyStroke{code, std::move(modifiers)};
}

// A system action carries its payload in one of several fields: this fills system, while the mouse
// row fills mouse and the preset volume row fills percent.
Action systemKey(SystemKey key)
{
    Action a = action(ActionKind::system);
    a.system = key;
    return a;
}

// Only setScene passes a target here, the scene's name; the other operations leave it absent.
Action obs(Op op, std::optional<std::string> target = {})
{
    Action a = action(ActionKind::obs);
    a.obs = OBSCommand{op, std::move(target)};
    return a;
}

// Mackie buttons travel as midiCC actions: the note number sits in the controller field, and the
// mcu flag tells them from ordinary MIDI messages. Play, for example, becomes channel 1,
// controller 94, mcu true.
Action mackieNote(std::int64_t note)
{
    Action a = action(ActionKind::midiCC);
    PadConfig::MidiCC midi;
    midi.channel = 1;
    midi.controller = note;
    midi.mcu = true;
    a.midi = midi;
    return a;
}

// Makes a row whose control looks like the row itself: title, symbol and colour are the same in
// both.
PaletteItem plain(std::string id, std::string title, std::string symbol, std::string color, Action act,
    std::optional<std::string> statusKey = {}, Kind kind = Kind::button)
{
    // Help stays absent and make stays empty at first; the recipe is assigned next because it
    // reads its strings from the finished item.
    PaletteItem item{std::move(id), std::move(title), std::move(symbol), std::move(color), std::nullopt, {}};
    // The captures copy from item, since the parameters of the same names have already been moved
    // from and must not be read here. The closure owns its copies, so it can be called many times
    // and outlive the row, and a later change to the row's title does not reach the controls it
    // makes.
    item.make = [kind, title = item.title, symbol = item.symbol, color = item.color, act = std::move(act),
                    statusKey = std::move(statusKey)] { return makeControl(kind, title, symbol, color, act, statusKey); };
    return item;
}

// The row's look is separate from the control's here. The knob row, for instance, reads "ノブ" while
// its control is titled "音量".
PaletteItem special(std::string id, std::string title, std::string symbol, std::string color,
    std::function<PadConfig::Control()> make)
{
    return PaletteItem{std::move(id), std::move(title), std::move(symbol), std::move(color), std::nullopt, std::move(make)};
}

// These rows are mostly starting points: the action kind is fixed, and the user supplies the
// address, key, text or steps.
Section toolboxSection()
{
    Section s{"ツールボックス", "ツールボックス", {}};
    Action url = action(ActionKind::openURL);
    // Only the scheme is filled in, ready for the rest of the address.
    url.url = "https://";
    s.items.push_back(plain("url", "ウェブサイト", "globe", "#0A84FF", url));
    s.items.push_back(plain("shortcut", "ホットキー", "command", "#0A84FF", shortcut(std::nullopt)));
    s.items.push_back(plain("toggleKeys", "ホットキーの切り替え", "arrow.left.arrow.right", "#30B0C7",
        action(ActionKind::toggle)));
    Action mouse = action(ActionKind::system);
    // The click goes in the mouse field; no system key is set beside it.
    mouse.mouse = PadConfig::MouseOp::leftClick;
    s.items.push_back(plain("mouseClick", "マウスの操作", "computermouse", "#4D4D4D", mouse));
    // Files and folders share the openURL kind with websites, so the two rows differ in their
    // starting url and their look, not in the kind of action.
    Action file = action(ActionKind::openURL);
    file.url = "";
    s.items.push_back(plain("file", "ファイル・フォルダを開く", "folder", "#AC8E68", file));
    s.items.push_back(plain("openApp", "アプリを開く", "app", "#4D4D4D", action(ActionKind::openApp)));
    // Closing an application is an openApp action with the quit flag set, not a kind of its own.
    // Neither this row nor the one above names an application yet.
    Action quit = action(ActionKind::openApp);
    quit.quit = true;
    s.items.push_back(plain("quitApp", "アプリを閉じる", "xmark.app", "#FF453A", quit));
    Action text = action(ActionKind::text);
    text.text = "";
    s.items.push_back(plain("text", "定型文", "text.cursor", "#30D158", text));
    Action macro = action(ActionKind::macro);
    // The list is set but empty, which is different from an absent one: the macro exists and has
    // no steps yet.
    macro.steps = std::vector<PadConfig::MacroStep>{};
    s.items.push_back(plain("macro", "複数の操作を順に", "list.number", "#BF5AF2", macro));
    // The same empty shortcut as the hotkey row, but on a toggle control. The absent status key is
    // spelled out only to reach the kind parameter behind it.
    s.items.push_back(plain("onoff", "ON/OFF", "switch.2", "#4D4D4D", shortcut(std::nullopt), std::nullopt, Kind::toggle));
    s.items.push_back(special("folder", "フォルダ（ボタンをまとめる）", "folder.fill", "#AC8E68", folderControl));
    return s;
}

// The desktop's own commands are the default key bindings of GNOME on X11 (Debian's default
// desktop), where the Mac has its own.
Section basicsSection()
{
    using M = PadModifier;
    // Tools filed here keep the name this section had on the Mac.
    Section s{"Mac の基本", "PC の基本", {}};
    s.items.push_back(plain("volUp", "音量 +", "speaker.wave.3.fill", "#FF9F0A", systemKey(SystemKey::volumeUp)));
    s.items.push_back(plain("volDown", "音量 \u2212", "speaker.wave.1.fill", "#FF9F0A", systemKey(SystemKey::volumeDown)));
    Action preset = action(ActionKind::system);
    // A level takes the place of a system key: pressing the button sets the volume straight to 30
    // percent rather than stepping it.
    preset.percent = 30;
    // Held in a local first because plain leaves help absent and this row needs its own tooltip.
    PaletteItem preVol = plain("preVol", "プリVol", "speaker.wave.2.circle.fill", "#FF9F0A", preset);
    preVol.help = "押すと、指定した音量に瞬時に切り替わります（iPhone で長押しすると、その時の音量を覚え直します）";
    s.items.push_back(std::move(preVol));
    // The only row in this section with a status key.
    s.items.push_back(plain("mute", "消音", "speaker.slash.fill", "#FF9F0A", systemKey(SystemKey::mute), "system.muted"));
    s.items.push_back(plain("brUp", "明るく", "sun.max.fill", "#FFD60A", systemKey(SystemKey::brightnessUp)));
    s.items.push_back(plain("brDown", "暗く", "sun.min.fill", "#FFD60A", systemKey(SystemKey::brightnessDown)));
    s.items.push_back(plain("play", "再生・停止", "playpause.fill", "#FF375F", systemKey(SystemKey::playPause)));
    s.items.push_back(plain("next", "次の曲", "forward.fill", "#FF375F", systemKey(SystemKey::next)));
    s.items.push_back(plain("prev", "前の曲", "backward.fill", "#FF375F", systemKey(SystemKey::previous)));
    // Activities overview (toggle-overview) and the application grid (toggle-application-view).
    s.items.push_back(plain("missionControl", "Mission Control", "rectangle.3.group", "#0A84FF",
        shortcut(stroke(kKeyS, {M::command}))));
    s.items.push_back(plain("launchpad", "Launchpad", "square.grid.3x3.fill", "#0A84FF",
        shortcut(stroke(kKeyA, {M::command}))));
    // switch-to-workspace-left / -right, their first bindings.
    s.items.push_back(plain("spaceLeft", "左のデスクトップへ", "rectangle.lefthalf.inset.filled.arrow.left", "#0A84FF",
        shortcut(stroke(kKeyPageUp, {M::command}))));
    s.items.push_back(plain("spaceRight", "右のデスクトップへ", "rectangle.righthalf.inset.filled.arrow.right", "#0A84FF",
        shortcut(stroke(kKeyPageDown, {M::command}))));
    // GNOME binds no key to hiding all windows (show-desktop is empty): the user records one.
    s.items.push_back(plain("showDesktop", "デスクトップを表示", "menubar.dock.rectangle", "#0A84FF", shortcut(std::nullopt)));
    // The screenshot tool opens on an area selection (show-screenshot-ui); Shift takes the
    // whole screen at once (screenshot).
    s.items.push_back(plain("shotArea", "スクリーンショット（範囲）", "camera.viewfinder", "#30B0C7",
        shortcut(stroke(kKeyPrint, {}))));
    s.items.push_back(plain("shotScreen", "スクリーンショット（画面全体）", "camera", "#30B0C7",
        shortcut(stroke(kKeyPrint, {M::shift}))));
    // Presses the same key as shotArea, because the screenshot tool is what that key opens. The
    // two rows stay apart through their ids.
    s.items.push_back(plain("shotTool", "スクリーンショットの道具", "camera.on.rectangle", "#30B0C7",
        shortcut(stroke(kKeyPrint, {}))));
    // Lock screen (media keys' screensaver).
    s.items.push_back(plain("lock", "画面のロック", "lock.fill", "#4D4D4D", shortcut(stroke(kKeyL, {M::command}))));
    // The overlay key alone opens the overview with its search field taking the typing.
    s.items.push_back(plain("spotlight", "Spotlight", "magnifyingglass", "#4D4D4D", shortcut(stroke(kKeyCommand, {}))));
    // GTK's emoji chooser in text fields.
    s.items.push_back(plain("emoji", "絵文字と記号", "face.smiling", "#4D4D4D", shortcut(stroke(kKeyPeriod, {M::control}))));
    return s;
}

// None of these fits plain, which can set only one action: the fader and knob need a value target,
// and the dials need one action for each direction.
Section knobsSection()
{
    Section s{"フェーダー・ノブ・ダイヤル", "フェーダー・ノブ・ダイヤル", {}};
    s.items.push_back(special("fader", "フェーダー", "slider.vertical.3", "#FF9F0A", volumeFader));
    s.items.push_back(special("knob", "ノブ", "dial.medium", "#FF9F0A", volumeKnob));
    s.items.push_back(special("dialZoom", "ダイヤル（ズーム）", "plus.magnifyingglass", "#30B0C7", zoomDial));
    s.items.push_back(special("dialArrows", "ダイヤル（← →）", "arrow.left.and.right", "#30B0C7", arrowDial));
    return s;
}

// The fader and knob get a value target through midiControl, while the two buttons carry a
// complete message in their action.
Section midiSection()
{
    Section s{"MIDI（DAW で MIDI Learn して使う）", "MIDI（DAW で MIDI Learn して使う）", {}};
    // make takes no arguments, so the lambda fixes them: controller 1 here and controller 2 for
    // the knob below, which keeps the two apart when a DAW learns them.
    s.items.push_back(special("midiFader", "MIDI フェーダー", "slider.vertical.3", "#BF5AF2",
        [] { return midiControl(Kind::fader, "CC 1", 1); }));
    s.items.push_back(special("midiKnob", "MIDI ノブ", "dial.medium", "#BF5AF2",
        [] { return midiControl(Kind::knob, "CC 2", 2); }));
    Action cc = action(ActionKind::midiCC);
    // Channel 1, controller 20, value 127. The last two fields stay absent, which leaves this an
    // ordinary control change.
    cc.midi = PadConfig::MidiCC{1, 20, 127, std::nullopt, std::nullopt};
    s.items.push_back(plain("midiCCButton", "MIDI CC ボタン", "number.square", "#BF5AF2", cc));
    Action note = action(ActionKind::midiCC);
    // The true in the fourth field makes 60 a note number instead of a controller: note 60,
    // commonly middle C, with velocity 100.
    note.midi = PadConfig::MidiCC{1, 60, 100, true, std::nullopt};
    s.items.push_back(plain("midiNote", "MIDI ノート", "music.note", "#BF5AF2", note));
    return s;
}

// Two fader rows come first, then one button for each table row, in table order. dawMixerProfile
// looks up nine of these ids and skips one it cannot find, so renaming an id here without changing
// it there silently drops that button from the mixer.
Section mackieSection()
{
    Section s{"DAW（Mackie Control）", "DAW（Mackie Control）", {}};
    s.items.push_back(special("mcuFader", "DAW のフェーダー", "slider.vertical.3", "#BF5AF2", [] { return dawFader(1); }));
    // Strip 9 is the master, which dawFader titles by name instead of by number.
    s.items.push_back(special("mcuMaster", "マスター フェーダー", "slider.vertical.3", "#FF453A", [] { return dawFader(9); }));
    struct Row {
        const char* id;
        const char* title;
        const char* symbol;
        const char* color;
        int note;
    };
    // Constant and built once, on first use. The pointers refer to string literals, and plain
    // copies them into strings of its own for each row.
    static const Row rows[] = {
        {"mcuPlay", "再生", "play.fill", "#30D158", 94},
        {"mcuStop", "停止", "stop.fill", "#4D4D4D", 93},
        {"mcuRecord", "録音", "record.circle", "#FF453A", 95},
        {"mcuRewind", "戻る", "backward.fill", "#4D4D4D", 91},
        {"mcuForward", "進む", "forward.fill", "#4D4D4D", 92},
        {"mcuBankLeft", "8 本 ←", "chevron.left.2", "#0A84FF", 46},
        {"mcuBankRight", "8 本 →", "chevron.right.2", "#0A84FF", 47},
        {"mcuChannelLeft", "1 本 ←", "chevron.left", "#0A84FF", 48},
        {"mcuChannelRight", "1 本 →", "chevron.right", "#0A84FF", 49},
        {"mcuMute", "ミュート", "speaker.slash.fill", "#FF9F0A", 16},
        {"mcuSolo", "ソロ", "s.circle.fill", "#FFD60A", 8},
        {"mcuRecArm", "録音待ち", "record.circle.fill", "#FF453A", 0},
        {"mcuFlip", "Flip", "arrow.up.arrow.down", "#30B0C7", 50},
        {"mcuGlobalView", "Global View", "rectangle.3.group", "#30B0C7", 51},
        {"mcuViewBusses", "バスだけ表示", "arrow.triangle.merge", "#30B0C7", 67},
        {"mcuViewAudio", "オーディオだけ表示", "waveform", "#30B0C7", 64},
        {"mcuViewInstruments", "音源だけ表示", "pianokeys", "#30B0C7", 65},
        {"mcuViewAux", "AUX・FX だけ表示", "dial.medium", "#30B0C7", 66},
        {"mcuViewOutputs", "出力だけ表示", "speaker.wave.2", "#30B0C7", 68},
        {"mcuCycle", "ループ", "repeat", "#0A84FF", 86},
        {"mcuClick", "クリック", "metronome", "#0A84FF", 89},
        {"mcuMarker", "マーカー", "flag.fill", "#0A84FF", 84},
        {"mcuUndo", "元に戻す", "arrow.uturn.backward", "#4D4D4D", 81},
        {"mcuSave", "保存", "square.and.arrow.down", "#4D4D4D", 80},
    };
    // The note number feeds both the action and the status key, so the two cannot drift apart:
    // mcuPlay gets note 94 and the key "mcu.note.94".
    for (const auto& r : rows)
        s.items.push_back(plain(r.id, r.title, r.symbol, r.color, mackieNote(r.note), "mcu.note." + std::to_string(r.note)));
    return s;
}

// The fixed rows come first, then one row for each scene in the order given. An empty scene list
// leaves just the fixed rows.
Section obsSection(const std::vector<std::string>& scenes)
{
    Section s{"OBS", "OBS", {}};
    s.items.push_back(plain("obsRec", "録画", "record.circle", "#FF453A", obs(Op::toggleRecord), "obs.recording"));
    s.items.push_back(plain("obsPause", "録画 一時停止", "pause.circle", "#FF453A", obs(Op::pauseRecord), "obs.recordPaused"));
    s.items.push_back(plain("obsStream", "配信", "dot.radiowaves.left.and.right", "#BF5AF2", obs(Op::toggleStream),
        "obs.streaming"));
    // The only row in this section without a status key.
    s.items.push_back(plain("obsReplay", "リプレイ保存", "gobackward", "#BF5AF2", obs(Op::saveReplay)));
    s.items.push_back(plain("obsCam", "仮想カメラ", "video", "#BF5AF2", obs(Op::toggleVirtualCam), "obs.virtualCam"));
    s.items.push_back(plain("obsMic", "マイク", "mic.fill", "#FF453A", obs(Op::toggleMic), "obs.mic"));
    s.items.push_back(plain("obsDesk", "デスクトップ音声", "speaker.wave.2", "#FF453A", obs(Op::toggleDesktopAudio),
        "obs.desktop"));
    // The prefix keeps scene ids clear of the fixed ones: a scene named "obsRec" gets
    // "obsScene:obsRec". A scene "Intro" gives the title and target "Intro" and the status key
    // "obs.scene.Intro". Repeated names give rows with equal ids, of which item returns the first.
    for (const auto& scene : scenes)
        s.items.push_back(plain("obsScene:" + scene, scene, "rectangle.on.rectangle", "#0A84FF", obs(Op::setScene, scene),
            "obs.scene." + scene));
    return s;
}

// The value of a symbol icon is the symbol's name; openAppControl builds the other kind, whose
// value is an application id.
PadConfig::Icon symbolIcon(const std::string& symbol)
{
    PadConfig::Icon icon;
    icon.kind = PadConfig::Icon::Kind::symbol;
    icon.value = symbol;
    return icon;
}

// The common start of the control factories. Action, target, status key and children are left for
// the caller, and the id is whatever the new Control brings with it.
PadConfig::Control bare(Kind kind, std::string title, const std::string& symbol, std::string color)
{
    PadConfig::Control c;
    c.kind = kind;
    c.title = std::move(title);
    c.icon = symbolIcon(symbol);
    c.color = std::move(color);
    return c;
}

// This target is complete with its kind alone; the MIDI and Mackie targets also need their midi
// field.
PadConfig::ValueTarget systemVolume()
{
    PadConfig::ValueTarget t;
    t.kind = PadConfig::ValueTarget::Kind::systemVolume;
    return t;
}

// Ties a grid cell to a control by id, so the control must exist first. Without h the height stays
// absent.
PadConfig::Placement placement(const std::string& controlId, std::int64_t x, std::int64_t y,
    std::optional<std::int64_t> h = std::nullopt)
{
    PadConfig::Placement p;
    p.controlId = controlId;
    p.x = x;
    p.y = y;
    p.h = h;
    return p;
}

// Gives an n by n PNG with the application's icon centred on a transparent ground, or nothing as
// soon as a step fails. The picture keeps its proportions.
std::optional<std::vector<std::uint8_t>> drawIcon(const ApplicationInfo& app, double size, const Applications& applications)
{
    // The upper bound is one above the limit because the size is truncated afterwards: 1024.9
    // passes and becomes 1024, while 1025 is refused.
    if (!(size >= 1) || size >= kMaxIconSize + 1) // also refuses NaN before the cast
        return std::nullopt;
    const int n = static_cast<int>(std::trunc(size));
    // n is the size asked for. The code does not rely on getting it, and scales whatever comes
    // back.
    const std::vector<std::uint8_t> file = applications.iconPNG(app.icon, n);
    QImage picture;
    // The order matters: loadFromData takes the length as an int, so the INT_MAX test must come
    // before the cast. Data that is not a readable PNG ends here too.
    if (file.empty() || file.size() > std::size_t(INT_MAX)
        || !picture.loadFromData(file.data(), int(file.size()), "PNG") || picture.isNull())
        return std::nullopt;
    // Premultiplied ARGB is the format QPainter handles best when blending with alpha. The image
    // is null if its memory could not be allocated, hence the test below.
    QImage canvas(n, n, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::transparent); // new image memory is not cleared
    {
        // The inner block ends the painter before the canvas is saved, so the drawing is finished
        // and the image is no longer in use.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // With n = 128, a 200 by 100 picture is fitted to 128 by 64 and placed at (0, 32), leaving
        // equal transparent bands above and below. Smaller pictures are enlarged in the same way.
        const QSize fitted = picture.size().scaled(n, n, Qt::KeepAspectRatio);
        const QRect target((n - fitted.width()) / 2, (n - fitted.height()) / 2, fitted.width(), fitted.height());
        painter.drawImage(target, picture);
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !canvas.save(&buffer, "PNG"))
        return std::nullopt;
    return std::vector<std::uint8_t>(png.begin(), png.end());
}

// The application of a desktop-entry file URL: the path must end in ".desktop" exactly.
std::optional<ApplicationInfo> applicationOf(const QUrl& url, const Applications& applications)
{
    // Web addresses and other remote URLs stop here, before any path is taken from them.
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    if (!path.endsWith(QStringLiteral(".desktop")))
        return std::nullopt;
    return applications.applicationAt(path.toStdString());
}

} // namespace

// The order counts beyond display, since item returns the first match across it.
std::vector<Section> sections(const std::vector<std::string>& scenes)
{
    std::vector<Section> out;
    out.push_back(toolboxSection());
    out.push_back(basicsSection());
    out.push_back(knobsSection());
    out.push_back(midiSection());
    out.push_back(mackieSection());
    out.push_back(obsSection(scenes));
    return out;
}

// Builds the whole catalogue to find one row, so a loop over many ids pays that cost each time.
// The list is a temporary that lives until the loop ends, which is why the match can be moved out
// instead of copied.
std::optional<PaletteItem> item(const std::string& id, const std::vector<std::string>& scenes)
{
    for (auto& section : sections(scenes))
        for (auto& it : section.items)
            if (it.id == id)
                return std::move(it);
    return std::nullopt;
}

// Adds the action and status key to bare. The recipes made by plain call this each time, so two
// calls give two separate controls.
PadConfig::Control makeControl(PadConfig::ControlKind kind, const std::string& title, const std::string& symbol,
    const std::string& color, const PadConfig::Action& act, const std::optional<std::string>& statusKey)
{
    PadConfig::Control c = bare(kind, title, symbol, color);
    c.action = act;
    c.statusKey = statusKey;
    return c;
}

// The children list is present but empty, so the folder starts as a real one with nothing in it.
PadConfig::Control folderControl()
{
    PadConfig::Control c = bare(Kind::folder, "フォルダ", "folder.fill", "#AC8E68");
    c.children = std::vector<PadConfig::Control>{};
    return c;
}

// A fader acts on a target, not through an action, so the action stays absent.
PadConfig::Control volumeFader()
{
    PadConfig::Control c = bare(Kind::fader, "音量", "speaker.wave.2.fill", "#FF9F0A");
    c.target = systemVolume();
    c.statusKey = "system.volume";
    return c;
}

// Has the same target and status key as volumeFader, so the two work on one volume; only the kind
// and the symbol differ.
PadConfig::Control volumeKnob()
{
    PadConfig::Control c = bare(Kind::knob, "音量", "dial.medium", "#FF9F0A");
    c.target = systemVolume();
    c.statusKey = "system.volume";
    return c;
}

// A dial has no target: turning it runs the decrease or the increase action.
PadConfig::Control zoomDial()
{
    PadConfig::Control c = bare(Kind::dial, "ズーム", "plus.magnifyingglass", "#30B0C7");
    c.decrease = shortcut(stroke(kKeyMinus, {PadModifier::command}));
    // The plus sign shares the equals key on a US keyboard, and the zoom shortcut is sent without
    // Shift.
    c.increase = shortcut(stroke(kKeyEquals, {PadModifier::command}));
    return c;
}

PadConfig::Control arrowDial()
{
    PadConfig::Control c = bare(Kind::dial, "コマ送り", "arrow.left.and.right", "#30B0C7");
    c.decrease = shortcut(stroke(kKeyLeft, {}));
    c.increase = shortcut(stroke(kKeyRight, {}));
    return c;
}

// Always uses channel 1. The message's value stays absent, unlike in the MIDI CC button with its
// fixed 127, because a fader or knob has no single value to store.
PadConfig::Control midiControl(PadConfig::ControlKind kind, const std::string& title, std::int64_t controller)
{
    PadConfig::Control c = bare(kind, title, "pianokeys", "#BF5AF2");
    PadConfig::ValueTarget t;
    t.kind = PadConfig::ValueTarget::Kind::midiCC;
    t.midi = PadConfig::MidiCC{1, controller, std::nullopt, std::nullopt, std::nullopt};
    c.target = t;
    return c;
}

// The strip number must be 1 to 9; it is not checked here. It is stored in the channel field, with
// controller 0, and also names the status key.
PadConfig::Control dawFader(std::int64_t strip)
{
    const std::string number = std::to_string(strip);
    // Only the title treats the master differently: strip 3 is titled "3" with the key
    // "mcu.fader.3", while strip 9 is titled "マスター" and still uses "mcu.fader.9".
    PadConfig::Control c = bare(Kind::fader, strip == 9 ? "マスター" : number, "slider.vertical.3", "#BF5AF2");
    PadConfig::ValueTarget t;
    t.kind = PadConfig::ValueTarget::Kind::mcuFader;
    t.midi = PadConfig::MidiCC{strip, 0, std::nullopt, std::nullopt, std::nullopt};
    c.target = t;
    c.statusKey = "mcu.fader." + number;
    c.style = "fader.console-grey";
    return c;
}

// Lays out one page on a grid of 9 columns and 4 rows: the faders fill rows 0 to 2, and the
// buttons sit in row 3.
PadConfig::Profile dawMixerProfile()
{
    PadConfig::Page page;
    page.name = "1";
    std::vector<PadConfig::Placement> placements;
    for (std::int64_t strip = 1; strip <= 9; ++strip) {
        page.controls.push_back(dawFader(strip));
        // The id is read back from the stored control, so the placement refers to the very control
        // on the page. Strip 1 lands in column 0 and strip 9 in column 8, each three rows high.
        placements.push_back(placement(page.controls.back().id, strip - 1, 0, 3));
    }
    // Nine ids fill columns 0 to 8, exactly the grid's width; a tenth would fall outside it.
    std::int64_t column = 0;
    for (const char* id : {"mcuRewind", "mcuForward", "mcuStop", "mcuPlay", "mcuRecord", "mcuBankLeft", "mcuBankRight",
             "mcuChannelLeft", "mcuChannelRight"}) {
        // The scene list can be empty because only Mackie rows are looked up.
        auto found = item(id, {});
        if (!found)
            continue;
        // make is called once for each button, since a second call would give a control with
        // another id that no placement names. The column advances only here, so a skipped id
        // leaves no gap.
        page.controls.push_back(found->make());
        placements.push_back(placement(page.controls.back().id, column++, 3));
    }
    // The four device layouts share the same placements, each holding its own copy, so the page is
    // arranged alike in portrait and landscape.
    for (auto device : {PadConfig::DeviceClass::phonePortrait, PadConfig::DeviceClass::phoneLandscape,
             PadConfig::DeviceClass::padPortrait, PadConfig::DeviceClass::padLandscape})
        page.layouts.push_back(PadConfig::Layout{device, 9, 4, placements});

    PadConfig::Profile profile;
    profile.name = "DAW ミキサー";
    profile.pages.push_back(std::move(page));
    return profile;
}

// Fails only when the URL leads to no application. A missing picture still gives a working button.
std::optional<PadConfig::Control> openAppControl(const QUrl& url, const Applications& applications)
{
    auto app = applicationOf(url, applications);
    if (!app)
        return std::nullopt;
    PadConfig::Control c;
    c.kind = Kind::button;
    c.title = app->name;
    PadConfig::Icon icon;
    icon.kind = PadConfig::Icon::Kind::app;
    // The icon keeps the application's id beside the picture, so it still names its application
    // when the image is absent.
    icon.value = app->id;
    icon.image = drawIcon(*app, kAppIconSize, applications);
    c.icon = std::move(icon);
    c.color = "#4D4D4D";
    Action open = action(ActionKind::openApp);
    open.app = PadConfig::AppRef{app->id, app->name};
    c.action = std::move(open);
    return c;
}

// The URL is resolved first and the size checked afterwards in drawIcon; either can end in no
// result.
std::optional<std::vector<std::uint8_t>> appIconPNG(const QUrl& url, double size, const Applications& applications)
{
    auto app = applicationOf(url, applications);
    if (!app)
        return std::nullopt;
    return drawIcon(*app, size, applications);
}

} // namespace Palette

} // namespace corvane
