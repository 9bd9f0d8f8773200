#pragma once
// The one editor of an action slot: the kind picker "動作" and, below it, the fields of the
// stored kind. It holds no copy of the action: it reads the binding at every refresh and writes
// each change through it at once.

#include "gui/selection/ActionBinding.h"
#include "model/PadConfig.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QFormLayout;

namespace corvane {

class Receiver;
class ToolboxItems;

// What the editor needs of the rest of the program.
struct ActionEditorServices {
    // The output volume 0…1; absent when it cannot be read.
    std::function<std::optional<float>()> readSystemVolume;
    // The application button the toolbox makes for a desktop-entry file; none for anything else.
    std::function<std::optional<PadConfig::Control>(const QUrl&)> appControl;
    // The virtual port names the help texts quote.
    std::string midiPortName;
    std::string mackiePortName;

    // The receiver's kept volume and port names, the toolbox's application buttons.
    static ActionEditorServices of(const Receiver& receiver, const ToolboxItems& toolbox);
};

class ActionEditor : public QWidget {
    Q_OBJECT
public:
    static inline const QString kUnset = QStringLiteral("（未設定）");

    ActionEditor(ActionBinding action, ActionEditorServices services, std::vector<std::string> scenes,
                 bool allowNone, bool showPicker, QWidget* parent = nullptr);
    ~ActionEditor() override;

    // Reads the action again. The kind's fields are updated in place; they are built anew only
    // when the stored kind or its second choice changes (or a new subject was set).
    void refresh();
    // The OBS scene names offered for a scene switch, in OBS's order.
    void setScenes(std::vector<std::string> scenes);
    // What is being edited (a control and slot, say). Another subject discards the fields, and
    // with them any recording running in them, and builds them fresh.
    void setSubject(const std::string& key);

    // The picker's row for an action and the fresh action of a row (see ActionRules.h).
    static std::string kindTag(const std::optional<PadConfig::Action>& action);
    static std::optional<PadConfig::Action> defaultAction(std::string_view tag);
    // The open panels: an application's desktop entry, a file or folder, as file URLs.
    static std::optional<QUrl> chooseApp(QWidget* parent);
    static std::optional<QUrl> chooseFile(QWidget* parent);

    // For tests: the picker (null without one) and the current fields, found by their object
    // names: "pressMode", "keys", "keys2", "appName", "chooseApp", "url", "fileName",
    // "chooseFile", "text", "macro", "mouse", "systemKey", "percentSlider", "percentField",
    // "currentVolume", "obsOp", "obsTarget", "obsScenes", "midi", "mcu", "unknownNote".
    QComboBox* kindPicker() const { return picker_; }
    template <typename T>
    T* field(const char* name) const
    {
        return findChild<T*>(QString::fromLatin1(name));
    }
    // Whether the row holding the named field is shown.
    bool fieldShown(const char* name) const;
    // The form label of the row holding the named field (empty when it has none).
    QString labelOf(const char* name) const;

signals:
    // After every write through the binding.
    void written();

private:
    using Action = PadConfig::Action;
    using Updater = std::function<void(const Action&)>;

    void choose(int index);
    // Changes fields of the present action; nothing while it is absent or when nothing changed.
    void edit(const std::function<void(Action&)>& change);
    void write(std::optional<Action> action);
    void clearForm();
    void buildForm(const Action& action);
    void addRow(const QString& label, QWidget* field);
    void addRow(QWidget* field);
    void setRowShown(QWidget* field, bool shown);
    void stopRecordings();

    void buildKeys(bool toggle);
    void buildApp();
    void buildWeb();
    void buildFile();
    void buildText();
    void buildMacro();
    void buildMouse();
    void buildSystemKey();
    void buildObs();
    void buildMidi(bool mcu);
    void buildUnknown();

    ActionBinding action_;
    ActionEditorServices services_;
    std::vector<std::string> scenes_;
    bool allowNone_;
    bool showPicker_;
    QFormLayout* form_;
    QComboBox* picker_ = nullptr;
    int firstKindRow_ = 0;
    std::optional<int> shownForm_;
    std::string subject_;
    bool newSubject_ = false;
    std::vector<QWidget*> formWidgets_;
    std::vector<Updater> updaters_;
};

} // namespace corvane
