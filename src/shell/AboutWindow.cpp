#include "shell/AboutWindow.h"

#include "filelist/NumberFormat.h"
#include "platform/Memory.h"
#include "platform/ProgramTitle.h"
#include "windowing/FriendlyFont.h"
#include "windowing/WindowPlacement.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

// The resources live in a static library; naming them here keeps the linker
// from dropping them from the program.
static void InitShellResources() {
    Q_INIT_RESOURCE(duzere);
}

namespace {

constexpr int kWindowSide = 300;
constexpr int kBannerAreaHeight = 60;
// The vertical arrangement of the window, from the top: the banner area, a gap,
// the (empty) note line, free space, the memory line, a gap, the button.
constexpr int kNoteTop = 105;
constexpr int kNoteHeight = 24;
constexpr int kMemoryTop = 225;
constexpr int kMemoryHeight = 30;
constexpr int kButtonTop = 260;
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 30;
// Room beside the texts when the font makes them as wide as the window.
constexpr int kTextMargin = 8;

QFont AboutTextFont() {
    return FriendlyFont(10);
}

} // namespace

AboutWindow::AboutWindow(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint) {
    InitShellResources();
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(ProgramTitle() + QStringLiteral(" (x64)"));

    // Loaded anew at each opening, so no copy outlives the window.
    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("aboutBanner"));
    m_banner->setPixmap(QPixmap(QString::fromLatin1(kBannerResource)));
    m_banner->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_banner->setFixedHeight(kBannerAreaHeight);

    // The distribution terms, and the file that holds them.
    auto* note = new QLabel(QString::fromLatin1(kLicenceNote), this);
    note->setObjectName(QStringLiteral("aboutNote"));
    note->setFont(AboutTextFont());
    note->setAlignment(Qt::AlignCenter);
    note->setContentsMargins(kTextMargin, 0, kTextMargin, 0);
    note->setMinimumHeight(kNoteHeight);

    m_freeMemory = new QLabel(FreeMemoryText(platform::AvailablePhysicalMemory()), this);
    m_freeMemory->setObjectName(QStringLiteral("aboutFreeMemory"));
    m_freeMemory->setFont(AboutTextFont());
    m_freeMemory->setAlignment(Qt::AlignCenter);
    m_freeMemory->setContentsMargins(kTextMargin, 0, kTextMargin, 0);
    m_freeMemory->setMinimumHeight(kMemoryHeight);

    m_okButton = new QPushButton(QStringLiteral("Great !"), this);
    m_okButton->setObjectName(QStringLiteral("aboutOkButton"));
    m_okButton->setMinimumSize(kButtonWidth, kButtonHeight);
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, kWindowSide - kButtonTop - kButtonHeight);
    layout->setSpacing(0);
    layout->addWidget(m_banner);
    layout->addSpacing(kNoteTop - kBannerAreaHeight);
    layout->addWidget(note);
    layout->addStretch(1);
    layout->addWidget(m_freeMemory);
    layout->addSpacing(kButtonTop - kMemoryTop - kMemoryHeight);
    layout->addWidget(m_okButton, 0, Qt::AlignHCenter);
    // The usual square, grown where the font in use needs more room.
    setFixedSize(layout->sizeHint().expandedTo(QSize(kWindowSide, kWindowSide)));
}

void AboutWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The frame is known only now; centring it again keeps the visible window,
    // not just its inner area, in the middle of the main window.
    CenterWindow(this, parentWidget(), false);
}

void ShowAbout(QWidget* mainWindow) {
    AboutWindow window(mainWindow);
    // Placed before it is shown: exec() makes only a hidden dialog modal.
    CenterWindow(&window, mainWindow, false);
    window.exec();
}

QString FreeMemoryText(int64_t availableBytes) {
    const int64_t kibibytes = availableBytes > 0 ? availableBytes / 1024 : 0;
    return QStringLiteral("Free memory: ") + FormatThousands(kibibytes) + QStringLiteral(" KB");
}
