#pragma once
// The settings window's working surface: the open folder's editor under a header with a back
// button, or the selected page on the device frame with the page bar under it, or, without a page
// to show, an offer to make a first scene. The model's passing notice shows in a small capsule in
// a band of its own above them.

#include <QWidget>

#include <cstdint>

class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QToolButton;

namespace corvane {

class DeviceFrame;
class FolderCanvas;
class PageBar;
class SettingsModel;
class ShortcutCatalog;

class CanvasView : public QWidget {
    Q_OBJECT
public:
    enum class Content { folder, page, empty };

    static inline const QString kBack = QStringLiteral("ページに戻る");
    static inline const QString kEmptyTitle = QStringLiteral("シーンがまだありません");
    static inline const QString kEmptyDescription =
        QStringLiteral("空のシーンから作るか、ショートカット集のよく使う物を入れたシーンを作ります。");
    static inline const QString kNewScene = QStringLiteral("空のシーンを作る");
    static inline const QString kFromCatalogue = QStringLiteral("ショートカット集から作る");
    // A selected scene without pages (one a pad or a file gave) is no missing scene: it offers a page.
    static inline const QString kNoPageTitle = QStringLiteral("このシーンにはページがありません");
    static inline const QString kNoPageDescription = QStringLiteral("空のページを足すと、ここにボタンを並べられます。");
    static inline const QString kNewPage = QStringLiteral("空のページを足す");
    static constexpr int kFolderColumns = 4;
    static constexpr double kFolderCell = 64;
    static constexpr std::size_t kCatalogueSceneSize = 15;

    // The scenes offered from catalogues come from `catalog` (the program's own by default).
    explicit CanvasView(SettingsModel& model, QWidget* parent = nullptr);
    CanvasView(SettingsModel& model, const ShortcutCatalog& catalog, QWidget* parent = nullptr);
    ~CanvasView() override;

    // What the model's state shows: an open folder of the current page, else the page, else none.
    static Content contentFor(const SettingsModel& model);
    // The cell edge that fits a grid of columns × rows into width × height: 28 to 110.
    static double fittedCellSize(double width, double height, std::int64_t columns, std::int64_t rows);

    Content content() const { return content_; }
    DeviceFrame& frame() const { return *frame_; }
    PageBar& pageBar() const { return *pageBar_; }
    FolderCanvas& folderCanvas() const { return *folderCanvas_; }
    QToolButton& backButton() const { return *back_; }
    QLabel& folderTitle() const { return *folderTitle_; }
    QPushButton& newSceneButton() const { return *newScene_; }
    QPushButton& catalogueButton() const { return *fromCatalogue_; }
    QPushButton& newPageButton() const { return *newPage_; }
    QLabel& emptyTitle() const { return *emptyTitle_; }
    QMenu& catalogueMenu() const { return *catalogueMenu_; }
    // The notice capsule: shown while the model has a notice (and while it fades out).
    QLabel& noticeCapsule() const { return *notice_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void chooseContent();
    void fitFrame();
    void showNotice();
    void placeNotice();

    SettingsModel& model_;
    const ShortcutCatalog& catalog_;
    Content content_ = Content::empty;
    QStackedLayout* stack_ = nullptr;
    QWidget* folderPage_ = nullptr;
    QWidget* pagePage_ = nullptr;
    QWidget* emptyPage_ = nullptr;
    QToolButton* back_ = nullptr;
    QLabel* folderTitle_ = nullptr;
    FolderCanvas* folderCanvas_ = nullptr;
    QScrollArea* frameArea_ = nullptr;
    DeviceFrame* frame_ = nullptr;
    PageBar* pageBar_ = nullptr;
    QLabel* emptyTitle_ = nullptr;
    QLabel* emptyDescription_ = nullptr;
    QPushButton* newScene_ = nullptr;
    QPushButton* newPage_ = nullptr;
    QPushButton* fromCatalogue_ = nullptr;
    QMenu* catalogueMenu_ = nullptr;
    QLabel* notice_ = nullptr;
    int noticeHeight_ = 0;
    QGraphicsOpacityEffect* noticeOpacity_ = nullptr;
    QPropertyAnimation* noticeFade_ = nullptr;
};

} // namespace corvane
