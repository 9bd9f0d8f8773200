/*
 * Puts the action editor and the two panels it can open into known states, saves a picture of
 * each, and checks a few facts on the way. EditorShot owns both the action being edited and the
 * window, so a test builds one, drives the widgets if it needs to, and calls save, which fits the
 * height first. The panels are modal and block the test. Their tests therefore arm a timer
 * beforehand, whose callback runs inside the panel's event loop, takes the picture and rejects the
 * dialog, which lets the blocked call return.
 */
#include "gui/common/Chooser.h"
#include "gui/common/QtTranslations.h"
#include "gui/selection/ActionEditor.h"
#include "gui/selection/KeyCapture.h"
#include "gui/selection/MacroEditor.h"
#include "gui/common/DarkAppearance.h"
#include "support/FakeApplications.h"
#include "support/MemoryUserDefaults.h"
#include "support/Screenshot.h"
#include "support/ScopedDataFolders.h"
#include "support/XcbKeyboard.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvane {
namespace {

using Action = PadConfig::Action;
using Kind = PadConfig::ActionKind;

Action make(Kind kind)
{
    Action a;
    a.kind = kind;
    return a;
}

PadConfig::MacroStep step(Action action, std::optional<std::int64_t> delay)
{
    PadConfig::MacroStep s;
    s.action = std::move(action);
    s.delayMs = delay;
    return s;
}

// An action editor at the inspector's width, in the settings window's colours.
struct EditorShot {
    // Declared before the window because members are destroyed in reverse order: the editor, a
    // child of the window, was given a binding made from this box and has to go first.
    Boxed<Action> action;
    QWidget window;
    ActionEditor* editor = nullptr;

    EditorShot(std::optional<Action> start, std::vector<std::string> scenes = {}, bool allowNone = true)
        : action(std::move(start))
    {
        applyDarkAppearance(window);
        auto* box = new QVBoxLayout(&window);
        box->setContentsMargins(16, 14, 16, 14);
        ActionEditorServices services;
        // A fixed volume keeps the picture the same whatever the machine's real volume is.
        services.readSystemVolume = [] { return std::optional<float>(0.456f); };
        services.midiPortName = "Corvane";
        services.mackiePortName = "Corvane MCU";
        // Created without a parent; addWidget below hands it to the window, which then deletes it.
        // The pointer kept here is for access only.
        editor = new ActionEditor(ActionBinding::of(action), services, std::move(scenes), allowNone, true);
        box->addWidget(editor);
        box->addStretch(1);
        // The height of 10 is just a start. The real one comes from fit(), once the window is
        // exposed and the layout can give a size hint.
        window.resize(440, 10);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        fit();
    }
    void fit()
    {
        // Pending layout requests have to be handled before the size hint is read, or it would
        // describe the old content. The second round of events delivers the resize before anyone
        // takes a picture. The width stays at 440, so only the height follows the content.
        QApplication::processEvents();
        window.resize(440, window.sizeHint().height());
        QApplication::processEvents();
    }
    void save(const QString& name)
    {
        // Fits again because the test may have changed the content since construction, for
        // instance by recording more macro steps.
        fit();
        test::saveScreenshot(window, QStringLiteral("action-editor-") + name);
    }
};

struct Sample {
    const char* name;
    // A factory and not a value: the test calls it once for the editor and once more for an
    // untouched copy to compare with.
    std::function<Action()> action;
    std::vector<std::string> scenes;
};

// Each row of the kind picker with values a user would have stored.
TEST(ActionEditorScreenshots, EveryKindWithSampleValues)
{
    const std::vector<Sample> samples{
        {"shortcut", [] {
             Action a = make(Kind::shortcut);
             a.keys = PadConfig::KeyStroke{8, {PadModifier::command}};
             return a;
         }},
        {"hold", [] {
             Action a = make(Kind::hold);
             a.keys = PadConfig::KeyStroke{21, {PadModifier::shift, PadModifier::command}};
             return a;
         }},
        {"toggle", [] {
             Action a = make(Kind::toggle);
             a.keys = PadConfig::KeyStroke{11, {PadModifier::command}};
             a.keys2 = PadConfig::KeyStroke{34, {PadModifier::option, PadModifier::command}};
             return a;
         }},
        {"mouse", [] {
             Action a = *ActionEditor::defaultAction("mouse");
             a.mouse = PadConfig::MouseOp::scrollUp;
             return a;
         }},
        {"openURL", [] {
             Action a = make(Kind::openURL);
             a.url = "https://www.example.org/配信/今日の予定";
             return a;
         }},
        {"openURL-not-web", [] {
             Action a = make(Kind::openURL);
             // Has no scheme, unlike the sample above, to show the address row with something that
             // is not a web address.
             a.url = "www.example.org";
             return a;
         }},
        {"file", [] {
             // Stored with the same kind as a web address; the file scheme in the URL is what
             // differs. The path is percent-encoded UTF-8, where one Japanese character takes nine
             // characters, such as %E3%83%89, so the raw text is far longer than the decoded name.
             Action a = make(Kind::openURL);
             a.url = "file:///home/user/%E3%83%89%E3%82%AD%E3%83%A5%E3%83%A1%E3%83%B3%E3%83%88/"
                     "%E9%85%8D%E4%BF%A1%E3%81%AE%E5%8F%B0%E6%9C%AC%E3%81%A8%E6%BC%94%E5%87%BA%E3%83%A1%E3%83%A2"
                     "%E3%81%AE%E6%9C%80%E7%B5%82%E7%89%88%202026.pdf";
             return a;
         }},
        {"file-unset", [] { return *ActionEditor::defaultAction("file"); }},
        {"openApp", [] {
             Action a = make(Kind::openApp);
             a.app = PadConfig::AppRef{"org.gnome.TextEditor", "テキストエディター"};
             return a;
         }},
        {"quitApp", [] {
             Action a = *ActionEditor::defaultAction("quitApp");
             // The reference carries an identifier and no name, unlike the openApp sample.
             a.app = PadConfig::AppRef{"org.example.Unnamed", std::nullopt};
             return a;
         }},
        {"text", [] {
             Action a = make(Kind::text);
             a.text = "お疲れさまでした！\n今日の配信はここまでです。\nThanks for watching.";
             return a;
         }},
        {"text-three-japanese-lines", [] {
             Action a = make(Kind::text);
             a.text = "お疲れさまでした！\n今日の配信はここまでです。\nまた来週お会いしましょう。";
             return a;
         }},
        {"text-seven-lines", [] {
             Action a = make(Kind::text);
             a.text = "一行目\n二行目\n三行目\n四行目\n五行目\n六行目\n七行目";
             return a;
         }},
        {"macro", [] {
             Action a = make(Kind::macro);
             Action copy = make(Kind::shortcut);
             copy.keys = PadConfig::KeyStroke{8, {PadModifier::command}};
             Action greet = make(Kind::text);
             greet.text = "こんにちは";
             Action paste = make(Kind::shortcut);
             paste.keys = PadConfig::KeyStroke{9, {PadModifier::command}};
             // The middle step has no delay at all, which is a different value from a delay of 0,
             // so the picture covers steps with and without one.
             a.steps = {step(copy, 30), step(greet, std::nullopt), step(paste, 120)};
             return a;
         }},
        {"system", [] {
             Action a = make(Kind::system);
             a.system = PadConfig::SystemKey::playPause;
             return a;
         }},
        {"system-volume-preset", [] {
             Action a = make(Kind::system);
             // Sets a percentage and leaves the system key at its default, the other form of a
             // system action next to the playPause sample.
             a.percent = 46;
             return a;
         }},
        {"obs-scene", [] {
             Action a = make(Kind::obs);
             a.obs = OBSCommand{OBSCommand::Op::setScene, "休憩中"};
             return a;
         },
         {"メイン", "休憩中", "エンディング"}},
        {"obs-input-mute", [] {
             Action a = make(Kind::obs);
             a.obs = OBSCommand{OBSCommand::Op::toggleMute, "マイク 2"};
             return a;
         }},
        {"midi-note", [] {
             Action a = make(Kind::midiCC);
             // The fields are given by position: this note sets the fourth one, while the two
             // Mackie samples below leave that empty and set the fifth.
             a.midi = PadConfig::MidiCC{2, 60, std::nullopt, true, std::nullopt};
             return a;
         }},
        {"midi-cc", [] { return *ActionEditor::defaultAction("midiCC"); }},
        {"mackie-strip-button", [] {
             Action a = make(Kind::midiCC);
             a.midi = PadConfig::MidiCC{1, 18, std::nullopt, std::nullopt, true}; // ミュート, strip 3
             return a;
         }},
        {"mackie-transport-button", [] {
             Action a = make(Kind::midiCC);
             a.midi = PadConfig::MidiCC{1, 95, std::nullopt, std::nullopt, true};
             return a;
         }},
        {"unknown", [] { return make(Kind::unknown); }},
    };
    for (const Sample& s : samples) {
        // Each sample gets a window of its own that is gone at the end of the pass, so no editor
        // state leaks into the next picture.
        EditorShot shot(s.action(), s.scenes);
        shot.save(QString::fromLatin1(s.name));
        // Showing writes nothing.
        EXPECT_EQ(shot.action, s.action()) << s.name;
    }

    EditorShot none(std::nullopt, {}, false);
    none.save(QStringLiteral("no-action"));
    // With no action to show, the picker is expected to have no current row, which QComboBox
    // reports as -1.
    EXPECT_EQ(none.editor->kindPicker()->currentIndex(), -1);
}

TEST(ActionEditorScreenshots, KindPickerOpen)
{
    Action a = make(Kind::shortcut);
    EditorShot shot(a);
    QComboBox* picker = shot.editor->kindPicker();
    picker->showPopup();
    QApplication::processEvents();
    // The open list is a top-level window of its own, so a picture of the editor's window would
    // not contain it.
    QWidget* popup = picker->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    test::saveScreenshot(*popup, QStringLiteral("action-editor-kind-picker"));
    picker->hidePopup();
}

TEST(ActionEditorScreenshots, MacroRecording)
{
    test::FakeKeyboardLayout layout;
    // The layout is registered for the whole class through a plain pointer. The inner block makes
    // sure the editor is destroyed while the layout is still registered; the pointer is cleared
    // after that, and the layout itself goes last.
    KeyCapture::setKeyboardLayout(&layout);
    {
        Action a = make(Kind::macro);
        Action text = make(Kind::text);
        text.text = "おはようございます";
        a.steps = {step(text, 30)};
        EditorShot shot(a);
        auto* macro = shot.editor->field<MacroEditor>("macro");
        ASSERT_NE(macro, nullptr);
        QTest::mouseClick(macro->recordButton(), Qt::LeftButton);
        // windowHandle() is null until a widget has a native window; EditorShot has already shown
        // this one.
        test::XcbKeyboard keys(shot.window.windowHandle());
        keys.chord({"Super_L"}, "c");
        keys.chord({"Super_L"}, "v");
        shot.save(QStringLiteral("macro-recording"));
        EXPECT_TRUE(macro->recording());
        // One step was there from the start and two chords were recorded, which makes the 3 in the
        // hint. Recording is still on here, and the click below ends it before the editor is
        // destroyed.
        EXPECT_EQ(macro->hint()->text(), QStringLiteral("キーを順に押してください（3 個）"));
        QTest::mouseClick(macro->recordButton(), Qt::LeftButton);
    }
    KeyCapture::setKeyboardLayout(nullptr);
}

// The panel of "選ぶ…" in the file row, on a folder with a subfolder and a file.
TEST(ActionEditorScreenshots, FilePanel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("配信の素材")));
    QFile file(dir.filePath(QStringLiteral("台本 2026.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto qtTexts = installQtTranslations(); // as the program does
    EXPECT_NE(qtTexts, nullptr);
    bool shown = false;
    // Has to be armed before chooseFile, which doesn't return while the panel is open. The
    // callback runs in the panel's own event loop after 300 ms, and reject() both ends that loop
    // and produces the false result expected below.
    QTimer::singleShot(300, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            dialog->resize(640, 420);
            dialog->selectFile(dir.filePath(QStringLiteral("配信の素材")));
            QApplication::processEvents();
            test::saveScreenshot(*dialog, QStringLiteral("action-editor-file-panel"));
            dialog->reject();
        }
    });
    QWidget window; // the settings window hands its dark colours on to the panel
    applyDarkAppearance(window);
    window.show();
    test::MemoryUserDefaults defaults; // the panel was last used in that folder
    defaults.set(FileDialogChooser::kFileFolderKey, dir.path().toStdString());
    FileDialogChooser chooser(defaults);
    EXPECT_FALSE(chooser.chooseFile(&window));
    // Shows that the false above came from a panel that opened and was rejected, not from one that
    // never appeared.
    EXPECT_TRUE(shown);
}

// The panel of "選ぶ…" in the application row: the user's own applications, by name.
TEST(ActionEditorScreenshots, ApplicationPanel)
{
    QTemporaryDir dir;
    // Desktop entries live in the applications subfolder of a data folder. The folder home stands
    // for the user's data and share for the system's, which is left without entries.
    const QString user = dir.filePath(QStringLiteral("home/applications"));
    ASSERT_TRUE(QDir().mkpath(user));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("share/applications"))));
    test::FakeApplications apps;
    const struct {
        const char* file;
        const char* name;
    } entries[] = {{"org.gnome.Calculator.desktop", "電卓"}, {"obs-studio.desktop", "OBS Studio"},
                   {"firefox-esr.desktop", "Firefox ESR"}, {"gimp.desktop", "GNU 画像編集プログラム"}};
    for (const auto& e : entries) {
        const QString path = user + QLatin1Char('/') + QLatin1String(e.file);
        QFile file(path);
        // The files stay empty. The names are registered with the fake under each file's path, so
        // a title such as 電卓 in the panel can only come from there.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        apps.add(path.toStdString(), {e.file, e.name, "", ""});
    }
    const test::ScopedDataFolders folders(dir.filePath(QStringLiteral("home")), {dir.filePath(QStringLiteral("share"))});
    const auto qtTexts = installQtTranslations();
    bool shown = false;
    // Polls instead of waiting a fixed time, because a file dialog reads its folder in the
    // background. Until the dialog, its list view and the four entries under the folder shown are
    // all there, it arms itself again after 50 ms. It is a std::function so that the lambda can
    // name itself, and it captures by reference, so it has to live until chooseApp returns.
    std::function<void()> capture = [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        auto* list = dialog ? dialog->findChild<QAbstractItemView*>(QStringLiteral("listView")) : nullptr;
        if (!list || list->model()->rowCount(list->rootIndex()) < 4) {
            QTimer::singleShot(50, capture);
            return;
        }
        shown = true;
        dialog->resize(640, 420);
        dialog->selectFile(user + QStringLiteral("/obs-studio.desktop"));
        QApplication::processEvents();
        test::saveScreenshot(*dialog, QStringLiteral("action-editor-application-panel"));
        dialog->reject();
    };
    QTimer::singleShot(100, capture);
    QWidget window;
    applyDarkAppearance(window);
    window.show();
    FileDialogChooser chooser(apps);
    EXPECT_FALSE(chooser.chooseApp(&window));
    EXPECT_TRUE(shown);
}

} // namespace
} // namespace corvane
