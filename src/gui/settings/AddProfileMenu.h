#pragma once
// The scene sidebar's "+" button: a menu that adds an empty scene, the ready-made DAW mixer
// scene, or a scene of a shortcut catalogue's favourite shortcuts. The added scene comes last
// and is selected.

#include <QToolButton>

class QMenu;

namespace corvane {

class SettingsModel;
class ShortcutCatalog;

class AddProfileMenu : public QToolButton {
    Q_OBJECT
public:
    static inline const QString kHelp = QStringLiteral("シーンを足す");
    static inline const QString kEmpty = QStringLiteral("空のシーン");
    static inline const QString kMixer =
        QStringLiteral("DAW ミキサー（Mackie Control：フェーダー 8 本・マスターと再生・録音・バンク）");
    static inline const QString kFromCatalog = QStringLiteral("ショートカット集から（よく使う物を入れる）");
    // The most shortcuts a catalogue's scene takes.
    static constexpr std::size_t kCatalogLimit = 15;

    // `catalog`: the shortcut catalogues offered (the shipped ones when none).
    explicit AddProfileMenu(SettingsModel& model, const ShortcutCatalog* catalog = nullptr, QWidget* parent = nullptr);

    QMenu& menu() const { return *menu_; }
    // Opens the menu under the button.
    void popUp();

private:
    QMenu* menu_ = nullptr;
};

} // namespace corvane
