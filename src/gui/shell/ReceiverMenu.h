#pragma once
// The tray's window: the receiver's state at a glance (pads, addresses, the pairing code, paired
// devices, input permission, OBS link, recent activity) and its few direct controls. It keeps no
// state of its own beyond what it shows. A change of the receiver only marks what it touches;
// while the window is shown it brings itself up to date at most once a frame, changing texts in
// place, and hidden it does nothing until it is shown again. It is never taller than its
// screen's available height: what does not fit scrolls, above "終了", which always shows.

#include "core/DockSetting.h"
#include "core/PairingStore.h"
#include "core/Receiver.h"

#include <QElapsedTimer>
#include <QFont>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

class ReceiverMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kLabelWidth = 90;
    static constexpr int kMargin = 14;
    // One frame: changes closer together than this are shown together.
    static constexpr int kFrameMs = 16;
    // New activity lines alone are shown at this pace: a pad's stream of presses redraws the
    // list a few times a second, not every frame. A change of the OBS link alone waits this long.
    static constexpr int kActivityMs = 200;

    ReceiverMenu(Receiver& receiver, DockSetting& dock, QWidget* parent = nullptr);

    // The window's children from top to bottom (some hidden in the current state).
    const std::vector<QWidget*>& sections() const { return sections_; }
    // Shows at once whatever changed since the last update (done by itself while shown).
    void bringUpToDate();
    // How many updates it has made; each one reads only the parts that changed.
    int updateCount() const { return updates_; }
    // The height its contents need at its width.
    int contentsHeight() const;
    // The part that scrolls when the window is capped (everything above "終了").
    QScrollArea& scrollArea() const { return *scroll_; }
    // Takes the height its contents need, at most its height limit; what does not fit scrolls,
    // and the window widens by the scroll bar, so that the contents keep their width.
    void fitHeight();
    // At most this tall; 0 (the default): its screen's available height.
    void setHeightLimit(int limit) { heightLimit_ = limit; }

signals:
    void settingsRequested();
    void quitRequested();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum Part : unsigned {
        padsPart = 1u << 0,
        pairingPart = 1u << 1,
        configPart = 1u << 2,
        obsPart = 1u << 3,
        activityPart = 1u << 4,
        addressPart = 1u << 5,
        obsStatusPart = 1u << 6, // what OBS reports; obsPart is its settings
        allParts = (1u << 7) - 1,
    };

    void changed(unsigned parts);
    void obsStatusChanged();
    // Each says whether it changed anything shown.
    bool updatePads();
    bool updateAddresses();
    bool updatePairing();
    bool updateDevices();
    bool updateObs();
    bool updateRecent();
    bool setShown(QWidget* widget, bool shown);
    void commitPort();
    void commitPassword();
    QWidget* deviceRow(const PairingStore::Device& device);
    // Rows of devices removed while the pointer was over the list, kept as blanks so that no
    // other row moves under it; they go when the pointer leaves the list or the window hides.
    bool dropRemovedRows();
    QLabel* recentLine();
    // Screen readers list a widget's children in the order they were made: the activity rows
    // are put in the order they show.
    void keepRecentInScreenOrder();

    Receiver& receiver_;
    std::vector<QWidget*> sections_;
    QScrollArea* scroll_ = nullptr;
    QWidget* scrolled_ = nullptr; // the scroll area's contents
    QWidget* footer_ = nullptr;   // "終了" and the divider above it
    QLabel* pads_ = nullptr;
    QLabel* frontApp_ = nullptr;
    QLabel* addresses_ = nullptr;
    QLabel* code_ = nullptr;
    QLabel* waiting_ = nullptr;
    QWidget* devices_ = nullptr;
    QVBoxLayout* devicesLayout_ = nullptr;
    QLabel* settings_ = nullptr;
    QWidget* trustedBox_ = nullptr;
    QWidget* untrustedBox_ = nullptr;
    QCheckBox* obsSwitch_ = nullptr;
    QWidget* obsBox_ = nullptr;
    QLabel* obsSummary_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* port_ = nullptr;
    QWidget* recent_ = nullptr;
    QVBoxLayout* recentLayout_ = nullptr;
    QFont recentFont_;

    // What changed since the last update.
    unsigned dirty_ = allParts;
    // New activity lines since the last update (each activityChanged is one line).
    std::size_t newLines_ = 0;
    // The rows shown: their texts, newest first, as the receiver gave them.
    std::deque<std::string> recentShown_;
    std::deque<QLabel*> recentRows_;
    // The devices the rows were made for, in the order shown; a removed one whose blank row
    // still holds its place has no device.
    struct DeviceRow {
        std::optional<PairingStore::Device> device;
        QWidget* line = nullptr;
    };
    std::vector<DeviceRow> deviceRows_;
    bool devicesMade_ = false;
    QTimer frame_;
    QTimer addressRecheck_;
    QElapsedTimer sinceUpdate_;
    int updates_ = 0;
    bool fitted_ = false;
    int heightLimit_ = 0;
};

} // namespace corvane
