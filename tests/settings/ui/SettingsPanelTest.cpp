/*
 * Drives the options window through its real controls and checks what it shows and what it writes
 * back into a Settings record. A typical test builds a SettingsPanel from a record, finds controls
 * by object name, changes them and applies the panel to a copy; comparing two records key by key
 * over SettingsKeys() then tells which settings moved. Slots ending in _data supply the rows for
 * the slot they are named after. Tests that send keys show and activate the window first, because
 * the focus decides where keys go. The last test measures the layout under a larger font and
 * longer texts.
 */
#include "settings/ui/SettingsPanel.h"

#include "WhenOptionsOpen.h"
#include "settings/ReadClampedInteger.h"
#include "settings/SettingsKeys.h"
#include "windowing/WindowPlacement.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

namespace {

// Searches all descendants of the panel by object name and type together, so a control of another
// type counts as missing. A miss ends the whole test program through qFatal, which is why callers
// use the pointer unchecked. The panel keeps ownership.
template <typename Control> Control* Find(const QWidget& panel, const char* name) {
    auto* control = panel.findChild<Control*>(QString::fromLatin1(name));
    if (!control) {
        qFatal("The options window has no control named %s of that kind", name);
    }
    return control;
}

// The keys whose values differ between the two records.
QStringList DifferingKeys(const Settings& a, const Settings& b) {
    // The names come out in the order of SettingsKeys(). A caller that compares them with a list
    // of its own has to sort both first.
    QStringList keys;
    for (const SettingsKey& key : SettingsKeys()) {
        // A key points either to an integer member or to a text member; a null integer pointer
        // means the text one is to be compared.
        const bool same =
            key.integer ? a.*key.integer == b.*key.integer : a.*key.text == b.*key.text;
        if (!same) {
            keys << QString::fromLatin1(key.name);
        }
    }
    return keys;
}

// The keys the options window has no control for.
const QStringList kKeysWithoutControl = {"StayOnTop", "RememberWinPos", "ShowThumbs", "X", "Y", "W",
                                         "H",         "LastDirectory"};

// Every setting of the window away from its default.
Settings UnusualSettings() {
    // Lists and options are stored counting from 1, so PaperFormat 3 is the third entry of its
    // list. The values lie within their ranges: a clamped one would not come back equal in
    // openingShowsTheSettings. Several rows of okAppliesEachControlToItsSetting start from this
    // record because a value here differs from the one they set.
    Settings s;
    s.JpgCompression = 0;
    s.JpgQuality = 3;
    s.ImageScaling = 40;
    s.ResizeOnlyIfWider = 800;
    s.PaperOrientation = 2;
    s.PaperFormat = 3;
    s.PdfStartup = 4;
    s.EnlargeToFit = 1;
    s.KeepAspect = 0;
    s.DisplayHeader = 1;
    s.HeaderFontSize = 12;
    s.HeaderDisplayWhat = 2;
    s.HeaderDisplayWhere = 2;
    s.HeaderDisplayAlign = 3;
    s.DocAuthor = QStringLiteral("Ann Example");
    s.DocTitle = QStringLiteral("Summer 2024");
    s.SaveAuthor = 1;
    s.SaveTitle = 1;
    s.ThumbLocked = 0;
    s.ThumbSide = 1;
    s.ThumbSize = 3;
    s.ThumbColor = 2;
    // Ticking either of these two boxes unticks the other. The row "remember folder again" relies
    // on this pair being 0 and 1, since it expects both keys to flip with a single click.
    s.RememberLastDirectory = 0;
    s.SaveSameDirAsFiles = 1;
    s.ClearBeforeDrop = 1;
    s.ShowOptions = 0;
    s.ShowFullPath = 1;
    s.SortAfterDrop = 0;
    s.OpenPdf = 1;
    s.OpenDir = 0;
    s.Confirmations = 0;
    s.MemoryLoad = 0;
    s.ShowSizeCondensed = 0;
    s.SortIncludingPath = 1;
    s.Preprocessing = 0;
    s.DocTitleFromFileName = 1;
    s.DeleteLogIfSuccessful = 1;
    s.EnableSubFolders = 1;
    s.JpgNoRecompression = 1;
    s.ApplyOrientation = 0;
    s.TransparencyMode = 1;
    s.Bookmarks = 1;
    s.ColourProfiles = 0;
    s.KeepSmallerJpeg = 0;
    s.PageMargin = 12;
    s.NaturalSort = 0;
    s.AllTiffPages = 0;
    return s;
}

// Settings under which every control of the window can be reached.
Settings AllEnabledSettings() {
    // Each value opens something: a scaling below 100 the resize edit, a real paper format the
    // orientation and margin controls, EnlargeToFit the keep-ratio box, DisplayHeader the four
    // header lists, and Ocr its language list and rotation box. ThumbSide 1 leaves the right side
    // free to be chosen.
    Settings s;
    s.ImageScaling = 50;
    s.PaperFormat = 1;
    s.EnlargeToFit = 1;
    s.DisplayHeader = 1;
    s.ThumbSide = 1;
    s.Ocr = 1;
    return s;
}

// Takes the record by value, so the caller's own stays as it was and can serve as the "before" of
// a comparison. Settings the panel does not write keep the values of the record passed in.
Settings ApplyTo(const SettingsPanel& panel, Settings settings) {
    panel.ApplyOptions(settings);
    return settings;
}

// Changes every control of the window away from what it shows.
void ChangeEverything(SettingsPanel& panel) {
    // Some boxes untick others: each is changed only while it still shows
    // what it showed at the start.
    const QList<QCheckBox*> checks = panel.findChildren<QCheckBox*>();
    // The states are noted in a separate pass, before the first change, because changing one box
    // may already alter a later one.
    QList<bool> initial;
    for (const QCheckBox* check : checks) {
        initial << check->isChecked();
    }
    for (qsizetype i = 0; i < checks.size(); ++i) {
        // With the defaults, "remember" is ticked and "same folder" is not. Should "same folder"
        // come first, ticking it unticks "remember", which then differs from its start and is left
        // alone. Toggling it regardless would tick it again and so untick "same folder", and both
        // would end where they began.
        if (checks[i]->isChecked() == initial[i]) {
            checks[i]->setChecked(!initial[i]);
        }
    }
    for (QComboBox* list : panel.findChildren<QComboBox*>()) {
        // Entry 0 goes to 1 and every other entry to 0, so the index moves in each list that has
        // at least two entries.
        list->setCurrentIndex(list->currentIndex() == 0 ? 1 : 0);
    }
    for (QSlider* slider : panel.findChildren<QSlider*>()) {
        // A slider at its lower end jumps to the upper one, and from anywhere else it goes to the
        // lower end. The value therefore changes wherever it stood, and stays within the range.
        slider->setValue(slider->value() == slider->minimum() ? slider->maximum()
                                                              : slider->minimum());
    }
    for (QSpinBox* spinBox : panel.findChildren<QSpinBox*>()) {
        spinBox->setValue(spinBox->value() == spinBox->minimum() ? spinBox->maximum()
                                                                 : spinBox->minimum());
    }
    for (QButtonGroup* group : panel.findChildren<QButtonGroup*>()) {
        for (QAbstractButton* option : group->buttons()) {
            if (!option->isChecked()) {
                option->setChecked(true);
                // One change per group is enough, and going on could undo it: with the second of
                // two options checked, checking the first unchecks the second, which the loop
                // would then find unchecked and check again.
                break;
            }
        }
    }
    // The edit inside a spin box is the spin box's.
    for (QLineEdit* edit : panel.findChildren<QLineEdit*>()) {
        // Writing into the inner edit would replace the end value just given to the spin box. For
        // the other edits "7" serves both kinds, the one that takes digits only and the free
        // texts.
        if (!qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) {
            edit->setText(QStringLiteral("7"));
        }
    }
}

// Types the text key by key, any script, as a keyboard would.
void TypeText(QWidget* control, const QString& text) {
    for (const QChar c : text) {
        // The key code is 0 and the character travels as the text of the event, which is what an
        // edit inserts. That way characters without a key code of their own can be typed as well.
        // The string is walked in UTF-16 units, so a character outside the basic plane would
        // arrive as two presses.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(control, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(control, &release);
    }
}

// Clicks the box of a check box or option (not the blank beside its text),
// scrolled into view first as a user would.
void ClickBox(QAbstractButton* button) {
    // Goes all the way up to the window, so the button is brought into view in each scroll area
    // around it, if there is one.
    for (QWidget* holder = button->parentWidget(); holder; holder = holder->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(holder)) {
            area->ensureWidgetVisible(button);
        }
    }
    const int middle = button->height() / 2;
    // A click without a position would hit the middle of the widget, which in a wide row may be
    // blank space that does not toggle the box. The box sits at the leading edge, hence 8 pixels
    // from the left, or from the right in a right-to-left layout.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      button->isRightToLeft() ? QPoint(button->width() - 8, middle)
                                              : QPoint(8, middle));
}

// Activation is up to the window system and comes some time after the request. Without the wait
// QApplication::focusWidget() could still be null when a test sends its first key.
void ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// Every text of the window longer by `factor`, as a translation may make them.
void LengthenTexts(SettingsPanel& panel, double factor) {
    // Rounds the extra length up, so that even a short text grows: with factor 1.3 the 8 letters
    // of "Portrait" call for 2.4 more and get 3. Empty texts stay empty, as a button or label
    // without a text has nothing to translate. The letters go at the end, so a mnemonic mark stays
    // in front of its letter.
    const auto longer = [factor](const QString& text) {
        return text.isEmpty() ? text
                              : text + QString(qCeil(text.size() * (factor - 1)), QLatin1Char('w'));
    };
    for (QLabel* label : panel.findChildren<QLabel*>()) {
        label->setText(longer(label->text()));
    }
    // The base class takes in check boxes, options and push buttons at once, OK and Cancel among
    // them.
    for (QAbstractButton* button : panel.findChildren<QAbstractButton*>()) {
        button->setText(longer(button->text()));
    }
    for (QGroupBox* frame : panel.findChildren<QGroupBox*>()) {
        frame->setTitle(longer(frame->title()));
    }
    for (QComboBox* list : panel.findChildren<QComboBox*>()) {
        for (int entry = 0; entry < list->count(); ++entry) {
            list->setItemText(entry, longer(list->itemText(entry)));
        }
    }
    for (int tab = 0; tab < panel.tabs()->count(); ++tab) {
        panel.tabs()->setTabText(tab, longer(panel.tabs()->tabText(tab)));
    }
}

// Names a control for a failure message: by its object name, else by the text if it is a label,
// else by its class, so that an unnamed control can still be found.
QString Describe(const QWidget* control) {
    QString name = control->objectName();
    if (name.isEmpty()) {
        if (const auto* label = qobject_cast<const QLabel*>(control)) {
            name = QStringLiteral("label \"%1\"").arg(label->text());
        } else {
            name = QString::fromLatin1(control->metaObject()->className());
        }
    }
    return name;
}

// The controls of the visible tab and the buttons that have less room than
// their contents ask for, or that stick out of what holds them.
QStringList ClippedControls(const SettingsPanel& panel) {
    // Each finding is a complete sentence with the sizes in it, so that the caller can join them
    // into one message. An empty list means that everything fits. Only the current tab is
    // measured, so the caller has to switch tabs and let the layout settle before each call.
    QStringList clipped;
    QList<QWidget*> controls = panel.tabs()->currentWidget()->findChildren<QWidget*>();
    // These two stand outside the tab pages, so the search below the current page does not find
    // them.
    controls << panel.okButton() << panel.cancelButton();
    const auto* area = panel.findChild<QScrollArea*>(QStringLiteral("generalScrollArea"));
    for (QWidget* control : controls) {
        // A spin box counts as a whole: its edit has no frame of its own.
        const bool insideSpinBox = qobject_cast<QAbstractSpinBox*>(control->parentWidget());
        // Lets through just the kinds of widget that show something of their own. Plain
        // containers, viewports and other inner parts are left out, since their size says nothing
        // about cut-off contents.
        const bool showsText =
            qobject_cast<QLabel*>(control) || qobject_cast<QAbstractButton*>(control) ||
            qobject_cast<QComboBox*>(control) || qobject_cast<QGroupBox*>(control) ||
            (qobject_cast<QLineEdit*>(control) && !insideSpinBox) ||
            qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QSlider*>(control);
        // A hidden control may still have the geometry of an earlier layout or none at all, so
        // measuring it would give false findings.
        if (!showsText || !control->isVisibleTo(&panel)) {
            continue;
        }
        // The size the style asks for to show the contents with the current font. A widget without
        // such a wish returns an invalid size of -1 by -1, which no real size falls below.
        const QSize needed = control->minimumSizeHint();
        if (control->width() < needed.width() || control->height() < needed.height()) {
            clipped << QStringLiteral("%1 is %2 x %3 but needs %4 x %5")
                           .arg(Describe(control))
                           .arg(control->width())
                           .arg(control->height())
                           .arg(needed.width())
                           .arg(needed.height());
        }
        // geometry() is given in the coordinates of the parent and the parent's rect() starts at
        // 0, 0, so the two can be compared without mapping.
        const QWidget* holder = control->parentWidget();
        const QRect room = holder->rect();
        const QRect place = control->geometry();
        // The scrolling list may run below its visible part, never beside it.
        const bool inside = area && holder == area->widget()
                                ? place.left() >= 0 && place.right() <= room.right()
                                : room.contains(place);
        if (!inside) {
            clipped << Describe(control) + QStringLiteral(" sticks out of ") + Describe(holder);
        }
    }
    // The list itself may be within its holder and yet be cut off at the side by the narrower
    // viewport. The test counts only while the area is visible, that is on its own tab.
    if (area && area->isVisibleTo(&panel) && area->widget()->width() > area->viewport()->width()) {
        clipped << QStringLiteral("the General list is wider than its view");
    }
    const QTabBar* bar = panel.tabs()->tabBar();
    // A tab bar with too little room shortens its titles or shows scroll arrows; comparing the
    // width it wants with the width it has catches both.
    if (bar->sizeHint().width() > bar->width()) {
        clipped << QStringLiteral("the tab titles do not fit");
    }
    const auto* digits = panel.findChild<QLineEdit*>(QStringLiteral("resizeOnlyIfWiderEdit"));
    // The minimum size of a line edit allows for about one character, so the loop above would
    // accept an edit that cuts off its number. The widest value is therefore measured here: four
    // digits, the most the edit takes, plus 8 pixels.
    if (digits->isVisibleTo(&panel) &&
        digits->fontMetrics().horizontalAdvance(QStringLiteral("9999")) + 8 > digits->width()) {
        clipped << QStringLiteral("the resize edit cannot show 9999");
    }
    return clipped;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills a
// table, and the slot named like it runs once for each row. Each test builds its own panel, so a
// new one may be put anywhere as long as it puts back what belongs to the whole application, such
// as the font or an environment variable.
class SettingsPanelTest : public QObject {
    Q_OBJECT

  private slots:
    void windowContents();
    void labelTexts_data();
    void labelTexts();
    void trackBarsUpdateTheirLabels_data();
    void trackBarsUpdateTheirLabels();
    void paperlessRule_data();
    void paperlessRule();
    void headerBoxNotesPaperlessWhenTheTextTabIsShown();
    void boxesEnableWhatTheyGovern_data();
    void boxesEnableWhatTheyGovern();
    void directoryBoxesExcludeEachOther();
    void listWithRowsLocksPreviewSizeAndProbing();
    void openingShowsTheSettings();
    void valuesOutOfRangeAreClampedAsTheReaderClamps();
    void okAppliesEachControlToItsSetting_data();
    void okAppliesEachControlToItsSetting();
    void pastedLinesBecomeOneLine();
    void singleLineText_data();
    void singleLineText();
    void noProbingTurnsTheThumbnailOff();
    void waysToLeave_data();
    void waysToLeave();
    void showSettingsPanelAppliesOnlyOnOk_data();
    void showSettingsPanelAppliesOnlyOnOk();
    void windowIsCentredOverTheMainWindow();
    void f1OpensTheHelpOfTheVisibleTab_data();
    void f1OpensTheHelpOfTheVisibleTab();
    void tabMnemonicsSelectTheTabs();
    void ocrLanguagesAreThoseInstalled();
    void tabKeyWalksEveryControlAsTheTabReads_data();
    void tabKeyWalksEveryControlAsTheTabReads();
    void generalTabTakesTheFocusAndScrollsToItsLastOption();
    void windowStaysTidy_data();
    void windowStaysTidy();
};

// Pins the fixed face of the window: titles, texts, list entries and limits. Blanks and ampersands
// in the expected texts count, so a change of wording in the panel has to be repeated here.
void SettingsPanelTest::windowContents() {
    SettingsPanel panel(nullptr, Settings(), false);
    QCOMPARE(panel.windowTitle(), QStringLiteral("Options"));
    QVERIFY(panel.width() >= 500 && panel.height() >= 340);
    // The letter after each ampersand is the one tabMnemonicsSelectTheTabs presses together with
    // Alt.
    const QStringList titles = {" &PDF Creation ", "     &Text     ", "  T&humbnail  ",
                                "   &General    "};
    QCOMPARE(panel.tabs()->count(), titles.size());
    for (int tab = 0; tab < titles.size(); ++tab) {
        QCOMPARE(panel.tabs()->tabText(tab), titles[tab]);
    }
    QCOMPARE(panel.okButton()->text(), QStringLiteral("&OK"));
    QCOMPARE(panel.cancelButton()->text(), QStringLiteral("&Cancel"));
    // Enter reaches OK only through this property, as long as the focus is on a control that does
    // not use the key itself.
    QVERIFY(panel.okButton()->isDefault());

    const std::pair<const char*, const char*> texts[] = {
        {"jpgCompressionCheck", " Use JPG compression"},
        {"enlargeToFitCheck", " Enlarge to fit page if smaller"},
        {"keepAspectCheck", " Keep original image aspect ratio"},
        {"portraitOption", "Portrait"},
        {"landscapeOption", "Landscape"},
        {"displayHeaderCheck", " Show a text header on every page  ( ignored for \"Paperless\" )"},
        {"saveAuthorCheck", "Save this"},
        {"saveTitleCheck", "Save this"},
        {"thumbLockedCheck", " The thumbnail will be locked to the main window"},
        {"thumbLeftOption", "to its LEFT side"},
        {"thumbRightOption", "to its RIGHT side"},
        {"thumbSize250Option", "250 x 250  pixels"},
        {"thumbSize300Option", "300 x 300  pixels"},
        {"thumbSize400Option", "400 x 400  pixels"},
        {"thumbBlackOption", "Black"},
        {"thumbWhiteOption", "White"},
        {"clearBeforeDropCheck", " Clear the file list before a drop"},
        {"sortAfterDropCheck", " Sort the file list after each drop"},
        {"showFullPathCheck", " Show the full path of the files in the list view"},
        {"sortIncludingPathCheck", " Include the path of the files in the sort"},
        {"naturalSortCheck", " Sort numbers in file names by their value (2 before 10)"},
        {"applyOrientationCheck", " Turn photos upright"},
        {"keepSmallerJpegCheck", " Keep a JPG as stored if it is smaller"},
        {"ocrCheck", " Searchable (OCR)"},
        {"ocrAutoRotateCheck", " Turn pages of text upright"},
        {"bookmarksCheck", " Add a bookmark for every page, named after its file"},
        {"showSizeCondensedCheck", " Display the size of the files in condensed format"},
        {"showOptionsCheck", " Always offer the PDF options window before saving"},
        {"openDirCheck", " Open the destination directory in the file manager after creation"},
        {"openPdfCheck", " Open the created PDF with the default viewer"},
        {"rememberLastDirectoryCheck", " Remember the directory used to save the last PDF"},
        {"saveSameDirAsFilesCheck", " Save the PDF to the same directory of the image files"},
        {"confirmationsCheck", " Always ask for confirmations"},
        {"preprocessingCheck", " Enable image preprocessing"},
        {"docTitleFromFileNameCheck", " Set document title from filename"},
        {"deleteLogIfSuccessfulCheck", " Delete the log if the PDF has been built without errors"},
        {"enableSubFoldersCheck", " Enable subfolders recursion"},
        {"jpgNoRecompressionCheck", " Store JPG files without reprocessing them"},
        {"memoryLoadCheck", " Enable high memory load warning"},
    };
    // Looked up as QAbstractButton, so one table serves both check boxes and options. A renamed
    // control ends the run inside Find instead of failing the comparison.
    for (const auto& [name, text] : texts) {
        QCOMPARE(Find<QAbstractButton>(panel, name)->text(), QString::fromUtf8(text));
    }
    // The General tab in its order.
    QStringList generalOrder;
    // findChildren returns the boxes in their order as children of the list. The General row of
    // the Tab key test is built from the same sequence, so this order is also the one the keyboard
    // has to follow.
    for (const QCheckBox* check :
         Find<QWidget>(panel, "generalOptions")->findChildren<QCheckBox*>()) {
        generalOrder << check->objectName();
    }
    QCOMPARE(generalOrder.first(), QStringLiteral("clearBeforeDropCheck"));
    QCOMPARE(generalOrder.last(), QStringLiteral("memoryLoadCheck"));
    QCOMPARE(generalOrder.size(), 18);

    QStringList frames;
    for (const QGroupBox* frame : panel.findChildren<QGroupBox*>()) {
        frames << frame->title();
    }
    // Sorted because the order in which the frames were created does not matter here; the expected
    // list has to be kept in alphabetical order.
    frames.sort();
    QCOMPARE(frames, QStringList({" Document Info ", " Image Processing ", " Page Header / Footer ",
                                  " Page Output ", " Thumbnail Background ", " Thumbnail Position ",
                                  " Thumbnail Size "}));
    QStringList captions;
    for (const QLabel* label : panel.findChildren<QLabel*>()) {
        captions << label->text();
    }
    for (const char* caption :
         {"JPG image quality", "Image resize", "Resize if larger than ", "Orientation",
          "Paper format", "Startup mode", "Transparency", "Text Position", "Contents",
          "Text Alignment", "Text Size", "Author of the document", "Title of the document"}) {
        // Only the presence of a caption is asked for. The labels also include those that follow
        // the sliders, which have a test of their own.
        QVERIFY2(captions.contains(QString::fromLatin1(caption)), caption);
    }

    // Collects the entries in list order. The order matters, because a setting is derived from the
    // position chosen: entry 3 of the paper list is stored as format 4, entry 4 of the font sizes
    // as 12.
    const auto entries = [&](const char* name) {
        const QComboBox* list = Find<QComboBox>(panel, name);
        QStringList texts;
        for (int entry = 0; entry < list->count(); ++entry) {
            texts << list->itemText(entry);
        }
        return texts;
    };
    QCOMPARE(entries("paperFormatList"),
             QStringList({"A4 (210 x 297 mm)", "A3 (297 x 420 mm)", "US Letter (8.5\" x 11.0\")",
                          "US Legal (8.5\" x 14.0\")", "Paperless"}));
    QCOMPARE(entries("pdfStartupList"),
             QStringList({"Fit page", "Fit width", "True size", "Full screen"}));
    QCOMPARE(entries("transparencyModeList"), QStringList({"Black", "White", "Kept"}));
    QCOMPARE(entries("headerDisplayWhereList"), QStringList({"Top", "Bottom"}));
    QCOMPARE(entries("headerDisplayWhatList"), QStringList({"Filename", "Path + Filename"}));
    QCOMPARE(entries("headerDisplayAlignList"), QStringList({"Left", "Center", "Right"}));
    QCOMPARE(entries("headerFontSizeList"), QStringList({"8", "9", "10", "11", "12"}));

    QCOMPARE(Find<QSlider>(panel, "jpgQualitySlider")->minimum(), 1);
    QCOMPARE(Find<QSlider>(panel, "jpgQualitySlider")->maximum(), 10);
    QVERIFY(Find<QSlider>(panel, "jpgQualitySlider")->tickPosition() != QSlider::NoTicks);
    QCOMPARE(Find<QSlider>(panel, "imageScalingSlider")->minimum(), 1);
    QCOMPARE(Find<QSlider>(panel, "imageScalingSlider")->maximum(), 100);
    QCOMPARE(Find<QLineEdit>(panel, "resizeOnlyIfWiderEdit")->maxLength(), 4);
    // alignment() also carries the vertical flag, so it is masked before the comparison.
    QCOMPARE(Find<QLineEdit>(panel, "resizeOnlyIfWiderEdit")->alignment() & Qt::AlignHCenter,
             Qt::AlignHCenter);
    QCOMPARE(Find<QLineEdit>(panel, "docAuthorEdit")->maxLength(), 60);
    QCOMPARE(Find<QLineEdit>(panel, "docTitleEdit")->maxLength(), 60);
}

void SettingsPanelTest::labelTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The texts are computed while the rows are built, and the test slot merely compares two
    // strings. That lets one table cover two different functions.
    QTest::newRow("A4") << PaperFormatText(1) << "A4 (210 x 297 mm)";
    QTest::newRow("A3") << PaperFormatText(2) << "A3 (297 x 420 mm)";
    QTest::newRow("US Letter") << PaperFormatText(3) << "US Letter (8.5\" x 11.0\")";
    QTest::newRow("US Legal") << PaperFormatText(4) << "US Legal (8.5\" x 14.0\")";
    QTest::newRow("Paperless") << PaperFormatText(5) << "Paperless";
    // Formats run from 1 to 5; a number outside the list gives an empty text instead of the
    // nearest entry.
    QTest::newRow("no format 6") << PaperFormatText(6) << "";
    QTest::newRow("header on paper")
        << HeaderCheckText(false) << " Show a text header on every page";
    QTest::newRow("header on Paperless")
        << HeaderCheckText(true)
        << " Show a text header on every page  ( ignored for \"Paperless\" )";
}

void SettingsPanelTest::labelTexts() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void SettingsPanelTest::trackBarsUpdateTheirLabels_data() {
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("resizeEditEnabled");
    // The rows stand on both sides of each change of wording: 4 is still Low and 5 already Medium,
    // 7 is still Medium and 8 already High. In the same way 99 still shows a percentage, while 100
    // reads "Original size" and switches the resize edit off.
    QTest::newRow("quality 1") << "jpgQualitySlider" << 1 << "Low ( 1 )" << true;
    QTest::newRow("quality 4") << "jpgQualitySlider" << 4 << "Low ( 4 )" << true;
    QTest::newRow("quality 5") << "jpgQualitySlider" << 5 << "Medium ( 5 )" << true;
    QTest::newRow("quality 7") << "jpgQualitySlider" << 7 << "Medium ( 7 )" << true;
    QTest::newRow("quality 8") << "jpgQualitySlider" << 8 << "High ( 8 )" << true;
    QTest::newRow("quality 10") << "jpgQualitySlider" << 10 << "High ( 10 )" << true;
    QTest::newRow("scaling 1") << "imageScalingSlider" << 1 << "1 %" << true;
    QTest::newRow("scaling 75") << "imageScalingSlider" << 75 << "75 %" << true;
    QTest::newRow("scaling 99") << "imageScalingSlider" << 99 << "99 %" << true;
    QTest::newRow("scaling 100") << "imageScalingSlider" << 100 << "Original size" << false;
}

void SettingsPanelTest::trackBarsUpdateTheirLabels() {
    QFETCH(QString, slider);
    QFETCH(int, position);
    QFETCH(QString, label);
    QFETCH(bool, resizeEditEnabled);
    Settings settings;
    // Below 100, so that the resize edit is enabled in the quality rows too, as their last column
    // expects.
    settings.ImageScaling = 50;
    SettingsPanel panel(nullptr, settings, false);
    const bool quality = slider == QStringLiteral("jpgQualitySlider");
    auto* control = Find<QSlider>(panel, qPrintable(slider));
    // Start from the other end so the position is a change.
    control->setValue(position == control->minimum() ? control->maximum() : control->minimum());
    control->setValue(position);
    QCOMPARE(Find<QLabel>(panel, quality ? "qualityLabel" : "scalingLabel")->text(), label);
    // The function that makes the text is checked next to the label, so a failure tells whether
    // the wording or its display is wrong.
    QCOMPARE(quality ? QualityLabelText(position) : ScalingLabelText(position), label);
    QCOMPARE(Find<QLineEdit>(panel, "resizeOnlyIfWiderEdit")->isEnabled(), resizeEditEnabled);

    // Opening at that value shows the same.
    Settings opened;
    (quality ? opened.JpgQuality : opened.ImageScaling) = position;
    // Only the field of the slider under test was set in this record, and the window shows it
    // without any slider having moved. This catches labels that are filled in only by a change of
    // the slider.
    SettingsPanel again(nullptr, opened, false);
    QCOMPARE(Find<QLabel>(again, quality ? "qualityLabel" : "scalingLabel")->text(), label);
    // The column of the row cannot be used here: in the quality rows this record has the default
    // scaling, not the 50 from above. The expected state is therefore worked out from the record
    // itself.
    QCOMPARE(Find<QLineEdit>(again, "resizeOnlyIfWiderEdit")->isEnabled(),
             opened.ImageScaling != 100);
}

// The keep-ratio box is available in one of the four combinations only, on paper with enlarging
// ticked.
void SettingsPanelTest::paperlessRule_data() {
    QTest::addColumn<bool>("paperless");
    QTest::addColumn<bool>("enlarge");
    QTest::addColumn<bool>("keepEnabled");
    QTest::newRow("paper, not enlarged") << false << false << false;
    QTest::newRow("paper, enlarged") << false << true << true;
    QTest::newRow("Paperless, not enlarged") << true << false << false;
    QTest::newRow("Paperless, enlarged") << true << true << false;
}

void SettingsPanelTest::paperlessRule() {
    QFETCH(bool, paperless);
    QFETCH(bool, enlarge);
    QFETCH(bool, keepEnabled);
    // Opened on the other kind of format, so that the rule runs on the change.
    Settings settings;
    // Settings count the formats from 1 and the list counts from 0. A Paperless row opens with
    // format 2, which is A3, and then picks entry 4; a paper row opens with format 5, Paperless,
    // and then picks entry 1.
    settings.PaperFormat = paperless ? 2 : 5;
    settings.EnlargeToFit = enlarge ? 1 : 0;
    SettingsPanel panel(nullptr, settings, false);
    Find<QComboBox>(panel, "paperFormatList")->setCurrentIndex(paperless ? 4 : 1);
    for (const char* name : {"orientationCaption", "portraitOption", "landscapeOption",
                             "enlargeToFitCheck", "pageMarginCaption", "pageMarginSpin"}) {
        // Paperless has no sheet to turn, fill or leave a margin on, so all of these follow the
        // format alone, whatever the enlarge box shows.
        QVERIFY2(Find<QWidget>(panel, name)->isEnabled() == !paperless, name);
    }
    QCOMPARE(Find<QCheckBox>(panel, "keepAspectCheck")->isEnabled(), keepEnabled);
    // The enlarge box still governs the keep-ratio box, but only on paper.
    Find<QCheckBox>(panel, "enlargeToFitCheck")->setChecked(!enlarge);
    // The box now has the opposite state, so the expectation turns around as well. For paper with
    // enlarging off, the tick just set must enable the keep-ratio box; on Paperless it has to stay
    // disabled either way.
    QCOMPARE(Find<QCheckBox>(panel, "keepAspectCheck")->isEnabled(), !paperless && !enlarge);
    // Opening in that state gives the same picture.
    settings.PaperFormat = paperless ? 5 : 2;
    // The toggle above touched the first panel only. The record still has the enlarge value of the
    // row, so keepEnabled applies again.
    SettingsPanel opened(nullptr, settings, false);
    QCOMPARE(Find<QWidget>(opened, "portraitOption")->isEnabled(), !paperless);
    QCOMPARE(Find<QCheckBox>(opened, "keepAspectCheck")->isEnabled(), keepEnabled);
}

void SettingsPanelTest::headerBoxNotesPaperlessWhenTheTextTabIsShown() {
    Settings settings;
    settings.PaperFormat = 1;
    SettingsPanel panel(nullptr, settings, false);
    auto* header = Find<QCheckBox>(panel, "displayHeaderCheck");
    auto* papers = Find<QComboBox>(panel, "paperFormatList");
    QCOMPARE(header->text(), HeaderCheckText(false));
    papers->setCurrentIndex(4);
    QCOMPARE(header->text(), HeaderCheckText(false)); // not before the tab is shown
    // Showing the tab is what brings the text up to date, not the change in the paper list.
    panel.tabs()->setCurrentIndex(SettingsPanel::TextTab);
    QCOMPARE(header->text(), HeaderCheckText(true));
    panel.tabs()->setCurrentIndex(SettingsPanel::PdfCreationTab);
    papers->setCurrentIndex(0);
    // The same holds on the way back: A4 is chosen again, but the note stays until the Text tab is
    // next shown.
    QCOMPARE(header->text(), HeaderCheckText(true));
    panel.tabs()->setCurrentIndex(SettingsPanel::TextTab);
    QCOMPARE(header->text(), HeaderCheckText(false));
    // The note says what happens; the setting itself is kept.
    header->setChecked(true);
    // Paper is selected by now. The tick has to come back as 1 even though the format was
    // Paperless in between.
    QCOMPARE(ApplyTo(panel, settings).DisplayHeader, int64_t(1));

    // A format beyond the list reads as the last one, Paperless, note and all.
    settings.PaperFormat = 9;
    SettingsPanel beyond(nullptr, settings, false);
    QCOMPARE(Find<QCheckBox>(beyond, "displayHeaderCheck")->text(), HeaderCheckText(true));
}

// Each row names a box and the controls that must be enabled exactly while that box is ticked.
void SettingsPanelTest::boxesEnableWhatTheyGovern_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("governed");
    QTest::newRow("JPG compression")
        << "jpgCompressionCheck"
        << QStringList{"qualityCaption", "jpgQualitySlider", "qualityLabel"};
    QTest::newRow("header") << "displayHeaderCheck"
                            << QStringList{"headerDisplayWhereList", "headerDisplayWhatList",
                                           "headerDisplayAlignList", "headerFontSizeList"};
    QTest::newRow("thumbnail locked")
        << "thumbLockedCheck" << QStringList{"thumbLeftOption", "thumbRightOption"};
    QTest::newRow("enlarge to fit") << "enlargeToFitCheck" << QStringList{"keepAspectCheck"};
}

void SettingsPanelTest::boxesEnableWhatTheyGovern() {
    QFETCH(QString, box);
    QFETCH(QStringList, governed);
    Settings settings;
    // Needed for the enlarge row: on Paperless the keep-ratio box stays disabled whatever the
    // enlarge box says.
    settings.PaperFormat = 1;
    for (const bool ticked : {false, true}) {
        // Opened in that state, then toggled twice to come back to it.
        settings.JpgCompression = settings.DisplayHeader = settings.ThumbLocked =
            settings.EnlargeToFit = ticked ? 1 : 0;
        SettingsPanel panel(nullptr, settings, false);
        auto* check = Find<QCheckBox>(panel, qPrintable(box));
        // The first state equals the one the window opened with, so that setChecked changes
        // nothing and the pass checks the opening itself. The second and third passes check the
        // change in both directions.
        for (const bool state : {ticked, !ticked, ticked}) {
            check->setChecked(state);
            for (const QString& name : governed) {
                QVERIFY2(Find<QWidget>(panel, qPrintable(name))->isEnabled() == state,
                         qPrintable(name));
            }
        }
    }
}

void SettingsPanelTest::directoryBoxesExcludeEachOther() {
    Settings settings;
    SettingsPanel panel(nullptr, settings, false);
    auto* remember = Find<QCheckBox>(panel, "rememberLastDirectoryCheck");
    auto* sameDir = Find<QCheckBox>(panel, "saveSameDirAsFilesCheck");
    // The steps below need this starting point: the first tick must have something to untick in
    // the other box.
    QVERIFY(remember->isChecked() && !sameDir->isChecked());
    sameDir->setChecked(true);
    QVERIFY(!remember->isChecked());
    remember->setChecked(true);
    QVERIFY(!sameDir->isChecked());
    // Unticking one leaves the other alone.
    remember->setChecked(false);
    QVERIFY(!sameDir->isChecked());
    // Both off is a valid state, and applying must not turn either of them back on.
    const Settings applied = ApplyTo(panel, settings);
    QCOMPARE(applied.RememberLastDirectory, int64_t(0));
    QCOMPARE(applied.SaveSameDirAsFiles, int64_t(0));
}

void SettingsPanelTest::listWithRowsLocksPreviewSizeAndProbing() {
    const QStringList locked = {"thumbSize250Option", "thumbSize300Option", "thumbSize400Option",
                                "preprocessingCheck"};
    // The last constructor argument tells the panel whether the file list has rows. The run
    // without rows proves that the four controls are locked by the rows and not by something else.
    for (const bool hasRows : {false, true}) {
        SettingsPanel panel(nullptr, Settings(), hasRows);
        for (QAbstractButton* button : panel.findChildren<QAbstractButton*>()) {
            if (locked.contains(button->objectName())) {
                // The first branch must come first, since the probing box may also match the
                // second one, which demands that the check boxes of the General list stay enabled.
                QVERIFY2(button->isEnabled() == !hasRows, qPrintable(button->objectName()));
            } else if (button->objectName().endsWith(QStringLiteral("Check")) &&
                       button->parentWidget()->objectName() == QStringLiteral("generalOptions")) {
                QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
            }
        }
        // Locking keeps the user's hands off but must not lose a value: a panel with disabled
        // controls writes back the same record.
        QCOMPARE(DifferingKeys(ApplyTo(panel, Settings()), Settings()), QStringList());
    }
}

void SettingsPanelTest::openingShowsTheSettings() {
    // Loading and storing every control gives back the record it was loaded
    // from, away from all defaults; the keys without control keep theirs.
    const Settings unusual = UnusualSettings();
    SettingsPanel panel(nullptr, unusual, false);
    // Applied to a record of defaults, so each unusual value in the result can only have come from
    // a control.
    QCOMPARE(DifferingKeys(ApplyTo(panel, Settings()), unusual), QStringList());
    // A mapping that was wrong in the same way on loading and on storing would survive the round
    // trip, so a few controls are looked at directly.
    QCOMPARE(Find<QLineEdit>(panel, "resizeOnlyIfWiderEdit")->text(), QStringLiteral("800"));
    QVERIFY(Find<QRadioButton>(panel, "landscapeOption")->isChecked());
    QCOMPARE(Find<QComboBox>(panel, "headerFontSizeList")->currentText(), QStringLiteral("12"));
    QCOMPARE(panel.tabs()->currentIndex(), int(SettingsPanel::PdfCreationTab));

    // And the other way: the defaults replace every unusual value.
    SettingsPanel defaults(nullptr, Settings(), false);
    // Here the unusual record lies underneath, which shows that default values are written too and
    // not left out as unchanged.
    QCOMPARE(DifferingKeys(ApplyTo(defaults, unusual), Settings()), QStringList());
}

void SettingsPanelTest::valuesOutOfRangeAreClampedAsTheReaderClamps() {
    // One pass puts every setting below its lower bound, the other above its upper one.
    for (const int side : {-1, 1}) {
        Settings settings;
        QStringList keys;
        for (const SettingsKey& key : SettingsKeys()) {
            if (!key.integer || kKeysWithoutControl.contains(QString::fromLatin1(key.name))) {
                continue;
            }
            const int64_t bound = side < 0 ? key.lower : key.upper;
            // A key with a control must have both bounds. Without one there would be no value
            // outside the range to try.
            QVERIFY(bound != NoBound);
            // Seven steps outside: the quality, with 10 as its upper bound, becomes 17 and has to
            // come back as 10; the header font size, with 8 as its lower bound, becomes 1 and has
            // to come back as 8.
            settings.*key.integer = bound + 7 * side;
            keys << QString::fromLatin1(key.name);
        }
        SettingsPanel panel(nullptr, settings, false);
        const Settings applied = ApplyTo(panel, settings);
        for (const QString& name : keys) {
            const SettingsKey* key = FindSettingsKey(name);
            // The expected value comes from the function the reader of the settings uses, not from
            // numbers written here, so the two cannot drift apart unnoticed.
            QCOMPARE(applied.*key->integer,
                     ClampToRange(settings.*key->integer, key->lower, key->upper));
        }
    }
}

void SettingsPanelTest::okAppliesEachControlToItsSetting_data() {
    // The settings the window opens with: defaults, unusual or "enabled" (with
    // every control available).
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QStringList>("alsoChanged");
    // Adds one row. The base has to hold another value than the expected one, because the test
    // demands that the key, together with those in `also`, really differs afterwards. What `input`
    // means depends on the kind of control and is noted at each group.
    const auto row = [](const char* name, const char* base, const char* control, QVariant input,
                        const char* key, QVariant expected, QStringList also = {}) {
        QTest::newRow(name) << base << control << input << key << expected << also;
    };
    // Wraps every number as the same 64-bit type, the one the test slot later takes out of the
    // variant.
    const auto i = [](qint64 value) { return QVariant::fromValue(value); };
    // Check boxes: the input is the tick.
    row("JPG compression", "defaults", "jpgCompressionCheck", false, "JpgCompression", i(0));
    // This starts from the "enabled" record because a box can only be unticked if it was ticked
    // before, and a disabled one would not react to the click.
    row("enlarge", "enabled", "enlargeToFitCheck", false, "EnlargeToFit", i(0));
    row("keep ratio", "enabled", "keepAspectCheck", false, "KeepAspect", i(0));
    row("header", "defaults", "displayHeaderCheck", true, "DisplayHeader", i(1));
    row("save author", "defaults", "saveAuthorCheck", true, "SaveAuthor", i(1));
    row("save title", "defaults", "saveTitleCheck", true, "SaveTitle", i(1));
    row("thumbnail locked", "defaults", "thumbLockedCheck", false, "ThumbLocked", i(0));
    row("clear before drop", "defaults", "clearBeforeDropCheck", true, "ClearBeforeDrop", i(1));
    row("sort after drop", "defaults", "sortAfterDropCheck", false, "SortAfterDrop", i(0));
    row("full path", "defaults", "showFullPathCheck", true, "ShowFullPath", i(1));
    row("sort with path", "defaults", "sortIncludingPathCheck", true, "SortIncludingPath", i(1));
    row("condensed sizes", "defaults", "showSizeCondensedCheck", false, "ShowSizeCondensed", i(0));
    row("offer options", "defaults", "showOptionsCheck", false, "ShowOptions", i(0));
    row("open folder", "defaults", "openDirCheck", false, "OpenDir", i(0));
    row("open PDF", "defaults", "openPdfCheck", true, "OpenPdf", i(1));
    row("remember folder", "defaults", "rememberLastDirectoryCheck", false, "RememberLastDirectory",
        i(0));
    // "Remember" is on by default, so the tick in this box changes two settings at once. The
    // second one has to be listed, or the comparison of the changed keys would fail.
    row("same folder as files", "defaults", "saveSameDirAsFilesCheck", true, "SaveSameDirAsFiles",
        i(1), {"RememberLastDirectory"});
    row("remember folder again", "unusual", "rememberLastDirectoryCheck", true,
        "RememberLastDirectory", i(1), {"SaveSameDirAsFiles"});
    row("confirmations", "defaults", "confirmationsCheck", false, "Confirmations", i(0));
    row("probing", "defaults", "preprocessingCheck", false, "Preprocessing", i(0));
    row("title from file name", "defaults", "docTitleFromFileNameCheck", true,
        "DocTitleFromFileName", i(1));
    row("delete log", "defaults", "deleteLogIfSuccessfulCheck", true, "DeleteLogIfSuccessful",
        i(1));
    row("sub-folders", "defaults", "enableSubFoldersCheck", true, "EnableSubFolders", i(1));
    row("JPEG unchanged", "defaults", "jpgNoRecompressionCheck", true, "JpgNoRecompression", i(1));
    row("memory warning", "defaults", "memoryLoadCheck", false, "MemoryLoad", i(0));
    row("photos upright", "defaults", "applyOrientationCheck", false, "ApplyOrientation", i(0));
    row("photos as stored", "unusual", "applyOrientationCheck", true, "ApplyOrientation", i(1));
    row("JPEG re-encoded always", "defaults", "keepSmallerJpegCheck", false, "KeepSmallerJpeg",
        i(0));
    row("bookmarks", "defaults", "bookmarksCheck", true, "Bookmarks", i(1));
    row("colour profiles", "defaults", "colourProfilesCheck", false, "ColourProfiles", i(0));
    row("first TIFF page", "defaults", "allTiffPagesCheck", false, "AllTiffPages", i(0));
    row("text recognised", "defaults", "ocrCheck", true, "Ocr", i(1));
    row("pages of text as photographed", "enabled", "ocrAutoRotateCheck", false, "OcrAutoRotate",
        i(0));
    row("natural sort", "defaults", "naturalSortCheck", false, "NaturalSort", i(0));
    // Track bars: the input is the position.
    row("quality", "defaults", "jpgQualitySlider", 3, "JpgQuality", i(3));
    // The unusual record has quality 3, so moving to the top is a change.
    row("quality at its top", "unusual", "jpgQualitySlider", 10, "JpgQuality", i(10));
    row("scaling", "defaults", "imageScalingSlider", 40, "ImageScaling", i(40));
    row("scaling at its bottom", "defaults", "imageScalingSlider", 1, "ImageScaling", i(1));
    // Spin boxes: the input is typed.
    row("page margin", "enabled", "pageMarginSpin", "15", "PageMargin", i(15));
    // The first 9 is accepted; the second would make 99, beyond the maximum of the box, and is
    // refused as it is typed. What remains is 9, not the maximum.
    row("page margin above its top", "enabled", "pageMarginSpin", "99", "PageMargin", i(9));
    row("no page margin", "unusual", "pageMarginSpin", "0", "PageMargin", i(0));
    // Lists: the input is the entry.
    row("A4", "defaults", "paperFormatList", 0, "PaperFormat", i(1));
    row("US Legal", "defaults", "paperFormatList", 3, "PaperFormat", i(4));
    row("full screen", "defaults", "pdfStartupList", 3, "PdfStartup", i(4));
    // The stored value is the entry plus one. The first two rows start from the defaults and the
    // third from the unusual record, where the mode is 1, so that each of them is a change.
    row("transparent parts black", "defaults", "transparencyModeList", 0, "TransparencyMode", i(1));
    row("transparent parts white", "defaults", "transparencyModeList", 1, "TransparencyMode", i(2));
    row("transparency kept", "unusual", "transparencyModeList", 2, "TransparencyMode", i(3));
    row("footer", "defaults", "headerDisplayWhereList", 1, "HeaderDisplayWhere", i(2));
    row("path and name", "defaults", "headerDisplayWhatList", 1, "HeaderDisplayWhat", i(2));
    row("right-aligned", "defaults", "headerDisplayAlignList", 2, "HeaderDisplayAlign", i(3));
    row("12 points", "defaults", "headerFontSizeList", 4, "HeaderFontSize", i(12));
    row("8 points", "defaults", "headerFontSizeList", 0, "HeaderFontSize", i(8));
    // Options: the input is ignored, the option is chosen.
    row("landscape", "enabled", "landscapeOption", true, "PaperOrientation", i(2));
    row("portrait", "unusual", "portraitOption", true, "PaperOrientation", i(1));
    row("left side", "defaults", "thumbLeftOption", true, "ThumbSide", i(1));
    // Starts from the "enabled" record, where the left side is chosen; choosing an option that is
    // already checked would prove nothing.
    row("right side", "enabled", "thumbRightOption", true, "ThumbSide", i(2));
    row("250 pixels", "defaults", "thumbSize250Option", true, "ThumbSize", i(1));
    row("300 pixels", "unusual", "thumbSize300Option", true, "ThumbSize", i(2));
    row("400 pixels", "defaults", "thumbSize400Option", true, "ThumbSize", i(3));
    row("white", "defaults", "thumbWhiteOption", true, "ThumbColor", i(2));
    row("black", "unusual", "thumbBlackOption", true, "ThumbColor", i(1));
    // Edits: the input is typed, key by key, over what they held.
    row("resize width", "unusual", "resizeOnlyIfWiderEdit", "1234", "ResizeOnlyIfWider", i(1234));
    // The letters, the minus sign and the dot are dropped one by one as they are typed, and the
    // digits 1, 2, 3 and 4 are left.
    row("resize width, letters refused", "unusual", "resizeOnlyIfWiderEdit", "12ab-3.4",
        "ResizeOnlyIfWider", i(1234));
    row("resize width, a fifth digit refused", "unusual", "resizeOnlyIfWiderEdit", "123456",
        "ResizeOnlyIfWider", i(1234));
    // These are two Arabic-Indic digits and a full-width one. Unicode counts them as digits, but
    // the edit takes none of them, so it stays empty and is stored as 0.
    row("resize width, other digits refused", "unusual", "resizeOnlyIfWiderEdit",
        QString::fromUtf8("\u0661\u0662\uFF13"), "ResizeOnlyIfWider", i(0));
    // Nothing is typed after the old number has been deleted; an empty edit counts as 0.
    row("resize width, empty", "unusual", "resizeOnlyIfWiderEdit", "", "ResizeOnlyIfWider", i(0));
    row("author", "defaults", "docAuthorEdit", QString::fromUtf8("Zoë Ünal"), "DocAuthor",
        QString::fromUtf8("Zoë Ünal"));
    // The edit holds 60 characters at most, so the last key press has no effect.
    row("author, 61 characters", "defaults", "docAuthorEdit", QString(61, QLatin1Char('a')),
        "DocAuthor", QString(60, QLatin1Char('a')));
    row("title", "defaults", "docTitleEdit", "Summer in Crete", "DocTitle", "Summer in Crete");
    row("title, 70 characters", "defaults", "docTitleEdit", QString(70, QLatin1Char('t')),
        "DocTitle", QString(60, QLatin1Char('t')));
}

void SettingsPanelTest::okAppliesEachControlToItsSetting() {
    QFETCH(QString, base);
    QFETCH(QString, control);
    QFETCH(QVariant, input);
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QFETCH(QStringList, alsoChanged);
    // Any name other than the two tested here means the defaults, so a misspelt base would go
    // unnoticed at this point.
    const Settings before = base == "unusual"   ? UnusualSettings()
                            : base == "enabled" ? AllEnabledSettings()
                                                : Settings();
    SettingsPanel panel(nullptr, before, false);
    ShowActive(panel);
    QWidget* widget = Find<QWidget>(panel, qPrintable(control));
    for (int tab = 0; tab < panel.tabs()->count(); ++tab) {
        // Brings the page with the control to the front, as a widget on a hidden page can take
        // neither the focus nor a click.
        if (panel.tabs()->widget(tab)->isAncestorOf(widget)) {
            panel.tabs()->setCurrentIndex(tab);
        }
    }
    // Lets the page that was just shown get its layout, since ClickBox works with the real size
    // and position of the control.
    QCoreApplication::processEvents();
    if (auto* option = qobject_cast<QRadioButton*>(widget)) {
        // Clicking a chosen option changes nothing, so a row with a badly chosen base is caught
        // here and not in the comparison further down.
        QVERIFY(!option->isChecked());
        ClickBox(option);
    } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        // The click toggles, so the box has to show the opposite of the wanted state beforehand.
        QCOMPARE(check->isChecked(), !input.toBool());
        ClickBox(check);
    } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
        slider->setValue(input.toInt());
    } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
        list->setCurrentIndex(input.toInt());
    } else if (auto* spinBox = qobject_cast<QSpinBox*>(widget)) {
        // Typed over, as a user enters a number.
        spinBox->setFocus();
        // Selecting and deleting empties the field first. Otherwise the new digits would be added
        // to the old ones, and the typed "15" would mix with the margin already there.
        spinBox->selectAll();
        QTest::keyClick(spinBox, Qt::Key_Delete);
        TypeText(spinBox, input.toString());
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        TypeText(edit, input.toString());
    }
    // Applied to the record the window was opened with, so any difference stems from the one
    // control that was used.
    const Settings after = ApplyTo(panel, before);
    QStringList changed = alsoChanged;
    changed << key;
    QStringList differing = DifferingKeys(after, before);
    // The row lists the keys in its own order and DifferingKeys in that of SettingsKeys(), so both
    // are sorted. For "same folder as files" the two lists then read RememberLastDirectory,
    // SaveSameDirAsFiles.
    std::sort(changed.begin(), changed.end());
    std::sort(differing.begin(), differing.end());
    // Compares the complete lists: this also catches a control that changes a setting it has
    // nothing to do with.
    QCOMPARE(differing, changed);
    const SettingsKey* settingsKey = FindSettingsKey(key);
    if (settingsKey->integer) {
        QCOMPARE(after.*settingsKey->integer, expected.value<qint64>());
    } else {
        QCOMPARE(after.*settingsKey->text, expected.toString());
    }
}

void SettingsPanelTest::pastedLinesBecomeOneLine() {
    SettingsPanel panel(nullptr, Settings(), false);
    ShowActive(panel);
    panel.tabs()->setCurrentIndex(SettingsPanel::TextTab);
    auto* author = Find<QLineEdit>(panel, "docAuthorEdit");
    author->setFocus();
    // Holds a line break of two characters, a tab and a single line feed, so each of the three
    // characters looked for below is present.
    QGuiApplication::clipboard()->setText(QStringLiteral("Ann\r\nExample\tand\nfriends"));
    QTest::keyClick(author, Qt::Key_V, Qt::ControlModifier);
    // However the edit took the lines in, the setting holds one line.
    const QString applied = ApplyTo(panel, Settings()).DocAuthor;
    QVERIFY2(!applied.contains(QLatin1Char('\n')) && !applied.contains(QLatin1Char('\r')) &&
                 !applied.contains(QLatin1Char('\t')),
             qPrintable(applied));
    // Both ends of the pasted text must have survived; an edit that kept just the first line would
    // lose "friends".
    QVERIFY2(applied.startsWith(QStringLiteral("Ann")) && applied.endsWith("friends"),
             qPrintable(applied));
}

void SettingsPanelTest::singleLineText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Ann Example"
                           << "Ann Example";
    // Every control character becomes one blank of its own. The two characters of the first line
    // break give two blanks, and the last one leaves a blank at the end, which is not trimmed.
    QTest::newRow("line breaks") << "Ann\r\nExample\n"
                                 << "Ann  Example ";
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow,
    // and the letter c is one. The tab, the control character, the line separator and the delete
    // character each turn into a blank.
    QTest::newRow("tab and other controls") << QString::fromUtf8("a\tb\x01"
                                                                 "c\u2028d\u007f")
                                            << "a b c d ";
    QTest::newRow("a pair kept") << QString::fromUtf8("sun \U0001F31E")
                                 << QString::fromUtf8("sun \U0001F31E");
    // The first four units are "sun " and the fifth is the first half of the pair. Cutting there
    // leaves half a character, which is removed instead of being replaced by a blank.
    QTest::newRow("a broken pair dropped") << QString::fromUtf8("sun \U0001F31E").left(5) << "sun ";
    QTest::newRow("a lone low half dropped") << QString(QChar(0xDC00)) + "x"
                                             << "x";
}

void SettingsPanelTest::singleLineText() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(SingleLineText(text), expected);
    Settings settings;
    // The same text also goes through the edit of the window, which has to give the same result as
    // the function alone.
    settings.DocTitle = text;
    SettingsPanel panel(nullptr, settings, false);
    QCOMPARE(ApplyTo(panel, Settings()).DocTitle, expected);
}

void SettingsPanelTest::noProbingTurnsTheThumbnailOff() {
    Settings settings;
    settings.ShowThumbs = 1;
    SettingsPanel panel(nullptr, settings, false);
    // While probing is on, applying leaves the thumbnail setting alone. Without this step the 0
    // further down could not be put down to the box.
    QCOMPARE(ApplyTo(panel, settings).ShowThumbs, int64_t(1));
    Find<QCheckBox>(panel, "preprocessingCheck")->setChecked(false);
    const Settings applied = ApplyTo(panel, settings);
    QCOMPARE(applied.Preprocessing, int64_t(0));
    // The window has no control for this setting; it is cleared as a consequence of the box.
    QCOMPARE(applied.ShowThumbs, int64_t(0));
}

void SettingsPanelTest::waysToLeave_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("result");
    QTest::newRow("OK button") << "ok" << int(QDialog::Accepted);
    QTest::newRow("Enter") << "enter" << int(QDialog::Accepted);
    QTest::newRow("Alt+O") << "alt+o" << int(QDialog::Accepted);
    QTest::newRow("Cancel button") << "cancel" << int(QDialog::Rejected);
    QTest::newRow("Esc") << "esc" << int(QDialog::Rejected);
    QTest::newRow("Alt+C") << "alt+c" << int(QDialog::Rejected);
    QTest::newRow("close box") << "close" << int(QDialog::Rejected);
}

void SettingsPanelTest::waysToLeave() {
    QFETCH(QString, way);
    QFETCH(int, result);
    SettingsPanel panel(nullptr, Settings(), false);
    ShowActive(panel);
    QWidget* focus = Find<QWidget>(panel, "jpgCompressionCheck");
    // The keys below are sent to this box, so it is checked first that the window opens with the
    // focus on its first control.
    QCOMPARE(QApplication::focusWidget(), focus);
    if (way == "ok") {
        QTest::mouseClick(panel.okButton(), Qt::LeftButton);
    } else if (way == "enter") {
        // The check box does not use Enter and passes it on to the dialog, which presses its
        // default button.
        QTest::keyClick(focus, Qt::Key_Return);
    } else if (way == "alt+o") {
        QTest::keyClick(focus, Qt::Key_O, Qt::AltModifier);
    } else if (way == "cancel") {
        QTest::mouseClick(panel.cancelButton(), Qt::LeftButton);
    } else if (way == "esc") {
        QTest::keyClick(focus, Qt::Key_Escape);
    } else if (way == "alt+c") {
        QTest::keyClick(focus, Qt::Key_C, Qt::AltModifier);
    } else {
        // The close box has to count as Cancel, so that closing the window never stores anything.
        QVERIFY(panel.close());
    }
    // A mnemonic presses its button for a moment before it acts.
    QTRY_VERIFY(!panel.isVisible());
    QCOMPARE(panel.result(), result);
}

void SettingsPanelTest::showSettingsPanelAppliesOnlyOnOk_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void SettingsPanelTest::showSettingsPanelAppliesOnlyOnOk() {
    QFETCH(bool, ok);
    QWidget mainWindow;
    mainWindow.show();
    // Starting from two records that differ in nearly every setting tries the controls in both
    // directions.
    for (const Settings& before : {Settings(), UnusualSettings()}) {
        Settings settings = before;
        // Has to exist before ShowSettingsPanel is called, because that call returns only after
        // the window has been left. The function given here does its work while the window is
        // open.
        WhenOptionsOpen driver([&](SettingsPanel& panel) {
            ChangeEverything(panel);
            QTest::mouseClick(ok ? panel.okButton() : panel.cancelButton(), Qt::LeftButton);
        });
        QCOMPARE(ShowSettingsPanel(&mainWindow, settings, false), ok ? 1 : 0);
        // Makes sure that the function above ran at all; with Cancel an unchanged record would
        // otherwise look like success.
        QVERIFY(driver.opened());
        QStringList changed = DifferingKeys(settings, before);
        if (ok) {
            // Every key with a control changed; ShowThumbs only follows probing.
            changed.removeAll(QStringLiteral("ShowThumbs"));
            // Counts instead of naming the keys, so a new setting is covered without any change
            // here. If it gets no control, it has to be added to kKeysWithoutControl.
            QCOMPARE(changed.size(), int(SettingsKeys().size()) - kKeysWithoutControl.size());
        } else {
            QCOMPARE(changed, QStringList());
        }
    }
}

void SettingsPanelTest::windowIsCentredOverTheMainWindow() {
    QWidget mainWindow;
    mainWindow.setGeometry(150, 120, 900, 700);
    mainWindow.show();
    QRect placed;
    WhenOptionsOpen driver([&](SettingsPanel& panel) {
        // Read while the window is open, because the panel does not outlive the call. The frame is
        // included, so a title bar does not count as an offset.
        placed = panel.frameGeometry();
        panel.reject();
    });
    Settings settings;
    QCOMPARE(ShowSettingsPanel(&mainWindow, settings, false), 0);
    QVERIFY(driver.opened());
    const QPoint offset = placed.center() - mainWindow.frameGeometry().center();
    // The limit is the sum of both offsets: one pixel each way passes, two and one do not. That
    // leaves room for rounding when odd sizes are halved.
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("off by %1, %2").arg(offset.x()).arg(offset.y())));
}

void SettingsPanelTest::f1OpensTheHelpOfTheVisibleTab_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("topic");
    QTest::newRow("PDF Creation") << int(SettingsPanel::PdfCreationTab) << "Tab1.html";
    QTest::newRow("Text") << int(SettingsPanel::TextTab) << "Tab2.html";
    QTest::newRow("Thumbnail") << int(SettingsPanel::ThumbnailTab) << "Tab3.html";
    QTest::newRow("General") << int(SettingsPanel::GeneralTab) << "Tab4.html";
}

void SettingsPanelTest::f1OpensTheHelpOfTheVisibleTab() {
    QFETCH(int, tab);
    QFETCH(QString, topic);
    SettingsPanel panel(nullptr, Settings(), false);
    QStringList opened;
    // Takes the place of what normally opens the help, so the test only notes which topic was
    // asked for.
    panel.setHelpOpener([&](const QString& asked) { opened << asked; });
    ShowActive(panel);
    panel.tabs()->setCurrentIndex(tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    // Compares the whole list, so a second call for the same key press would fail too.
    QCOMPARE(opened, QStringList{topic});
    QVERIFY(panel.isVisible());
}

void SettingsPanelTest::tabMnemonicsSelectTheTabs() {
    SettingsPanel panel(nullptr, Settings(), false);
    ShowActive(panel);
    // The window opens on the PDF Creation tab. That one comes last, so every key has to cause a
    // real change of tab.
    const std::pair<Qt::Key, SettingsPanel::Tab> keys[] = {
        {Qt::Key_G, SettingsPanel::GeneralTab},
        {Qt::Key_H, SettingsPanel::ThumbnailTab},
        {Qt::Key_T, SettingsPanel::TextTab},
        {Qt::Key_P, SettingsPanel::PdfCreationTab}};
    for (const auto& [key, tab] : keys) {
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        QCOMPARE(panel.tabs()->currentIndex(), int(tab));
    }
}

// The list offers the languages whose data is installed, not the data of
// orientation detection; a choice written into the file by hand (several
// languages) is offered beside them and kept; the list follows the box.
void SettingsPanelTest::ocrLanguagesAreThoseInstalled() {
    QTemporaryDir data;
    for (const char* name : {"eng", "osd", "deu", "chi_sim"}) {
        QFile file(data.filePath(QStringLiteral("%1.traineddata").arg(QLatin1String(name))));
        // Opening for writing is enough to create the file; the data files stay empty, and their
        // names alone decide what the list offers.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    qputenv("TESSDATA_PREFIX", data.path().toUtf8());
    Settings settings;
    settings.OcrLanguage = QStringLiteral("eng+deu");
    SettingsPanel panel(nullptr, settings, false);
    // The variable is needed only while the panel is built, which is when the list is filled. It
    // is removed before the first check that could leave the test, so it cannot reach later ones.
    qunsetenv("TESSDATA_PREFIX");
    auto* list = Find<QComboBox>(panel, "ocrLanguageList");
    QStringList entries;
    for (int entry = 0; entry < list->count(); ++entry) {
        entries << list->itemText(entry);
    }
    QCOMPARE(entries, QStringList({"chi_sim", "deu", "eng", "eng+deu"}));
    QCOMPARE(list->currentText(), QStringLiteral("eng+deu"));
    // Recognition is off in this record, so the list shows the choice but cannot be used until the
    // box is ticked.
    QVERIFY(!list->isEnabled());
    Find<QCheckBox>(panel, "ocrCheck")->setChecked(true);
    QVERIFY(list->isEnabled());
    QVERIFY(Find<QCheckBox>(panel, "ocrAutoRotateCheck")->isEnabled());
    // Opening and applying keep the combined choice as it was written, instead of falling back to
    // one of the single languages.
    QCOMPARE(ApplyTo(panel, settings).OcrLanguage, QStringLiteral("eng+deu"));
    // Entry 1 is "deu" in the list checked above.
    list->setCurrentIndex(1);
    QCOMPARE(ApplyTo(panel, settings).OcrLanguage, QStringLiteral("deu"));
}

void SettingsPanelTest::tabKeyWalksEveryControlAsTheTabReads_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("PDF Creation") << int(SettingsPanel::PdfCreationTab)
                                  << QStringList{"jpgCompressionCheck",   "jpgQualitySlider",
                                                 "imageScalingSlider",    "resizeOnlyIfWiderEdit",
                                                 "applyOrientationCheck", "ocrCheck",
                                                 "ocrLanguageList",       "ocrAutoRotateCheck",
                                                 "portraitOption",        "paperFormatList",
                                                 "pdfStartupList",        "transparencyModeList",
                                                 "enlargeToFitCheck",     "keepAspectCheck",
                                                 "pageMarginSpin",        "colourProfilesCheck",
                                                 "keepSmallerJpegCheck",  "allTiffPagesCheck"};
    QTest::newRow("Text") << int(SettingsPanel::TextTab)
                          << QStringList{"displayHeaderCheck",    "headerDisplayWhereList",
                                         "headerDisplayWhatList", "headerDisplayAlignList",
                                         "headerFontSizeList",    "saveAuthorCheck",
                                         "docAuthorEdit",         "saveTitleCheck",
                                         "docTitleEdit",          "bookmarksCheck"};
    // A group of options is one stop; the arrow keys choose inside it.
    QTest::newRow("Thumbnail") << int(SettingsPanel::ThumbnailTab)
                               << QStringList{"thumbLockedCheck", "thumbLeftOption",
                                              "thumbSize250Option", "thumbBlackOption"};
    QStringList general;
    // A panel is built just to read the order of the boxes, so the row says that the Tab key
    // follows the list as it is and does not need a copy of its names.
    SettingsPanel panel(nullptr, Settings(), false);
    for (const QCheckBox* check :
         Find<QWidget>(panel, "generalOptions")->findChildren<QCheckBox*>()) {
        general << check->objectName();
    }
    QTest::newRow("General") << int(SettingsPanel::GeneralTab) << general;
}

void SettingsPanelTest::tabKeyWalksEveryControlAsTheTabReads() {
    QFETCH(int, tab);
    QFETCH(QStringList, order);
    // The Tab key passes over disabled controls, so every control has to be available for the walk
    // to be complete.
    SettingsPanel panel(nullptr, AllEnabledSettings(), false);
    ShowActive(panel);
    panel.tabs()->setCurrentIndex(tab);
    // The walk starts and ends at the tab titles: the loop stops as soon as the focus is back
    // there.
    panel.tabs()->tabBar()->setFocus();
    QStringList visited;
    // The limit ends a walk that never comes back. The longest rows have 18 controls and the two
    // buttons, so 20 stops are the most that is expected.
    for (int step = 0; step < 40; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (focus == panel.tabs()->tabBar()) {
            break;
        }
        visited << (focus ? focus->objectName() : QStringLiteral("(nothing)"));
    }
    // The buttons come after the controls of every tab, Cancel before OK.
    order << "cancelButton"
          << "okButton";
    QCOMPARE(visited, order);

    if (tab == SettingsPanel::ThumbnailTab) {
        auto* left = Find<QRadioButton>(panel, "thumbLeftOption");
        left->setFocus();
        // Within a group the arrow key moves the focus and the choice together, so the applied
        // setting has to follow at once.
        QTest::keyClick(left, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), Find<QWidget>(panel, "thumbRightOption"));
        QCOMPARE(ApplyTo(panel, Settings()).ThumbSide, int64_t(2));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QVERIFY(left->isChecked());
        QCOMPARE(ApplyTo(panel, Settings()).ThumbSide, int64_t(1));
    }
}

void SettingsPanelTest::generalTabTakesTheFocusAndScrollsToItsLastOption() {
    SettingsPanel panel(nullptr, Settings(), false);
    ShowActive(panel);
    panel.tabs()->setCurrentIndex(SettingsPanel::GeneralTab);
    // Since the focus was on a control of the previous page, it moves on to the first control of
    // the new one.
    QCOMPARE(QApplication::focusWidget(), Find<QWidget>(panel, "clearBeforeDropCheck"));
    // Walking the tabs with the arrow keys leaves the focus on the tab titles.
    panel.tabs()->setCurrentIndex(SettingsPanel::ThumbnailTab);
    panel.tabs()->tabBar()->setFocus();
    QTest::keyClick(panel.tabs()->tabBar(), Qt::Key_Right);
    QCOMPARE(panel.tabs()->currentIndex(), int(SettingsPanel::GeneralTab));
    QCOMPARE(QApplication::focusWidget(), panel.tabs()->tabBar());

    auto* area = Find<QScrollArea>(panel, "generalScrollArea");
    auto* last = Find<QCheckBox>(panel, "memoryLoadCheck");
    QCOMPARE(area->verticalScrollBar()->value(), 0);
    // Without anything to scroll, the checks that follow would pass or fail for the wrong reason.
    QVERIFY2(area->verticalScrollBar()->maximum() > 0, "the list is expected to scroll");
    // Maps the box into the coordinates of the visible part and asks for the whole of it, so a box
    // that is half cut off counts as not visible.
    const auto visible = [&] {
        const QRect place(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
        return area->viewport()->rect().contains(place);
    };
    QVERIFY(!visible());
    area->ensureWidgetVisible(last);
    QVERIFY(visible());
    ClickBox(last);
    // The warning is on by default, so a click that really hit the box leaves 0.
    QCOMPARE(ApplyTo(panel, Settings()).MemoryLoad, int64_t(0));
    // The keyboard reaches it too.
    Find<QCheckBox>(panel, "jpgNoRecompressionCheck")->setFocus();
    // Scrolled back to the top, so that the last box is out of sight again before the key is
    // pressed and the move of the focus has to bring it into view.
    area->verticalScrollBar()->setValue(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), last);
    QVERIFY(visible());
}

void SettingsPanelTest::windowStaysTidy_data() {
    QTest::addColumn<double>("fontScale");
    QTest::addColumn<double>("textScale");
    // The two factors are tried one at a time, so a failing row tells whether the size of the font
    // or the length of the texts is to blame.
    QTest::newRow("usual font") << 1.0 << 1.0;
    QTest::newRow("large font") << 1.6 << 1.0;
    QTest::newRow("texts 30% longer") << 1.0 << 1.3;
}

void SettingsPanelTest::windowStaysTidy() {
    QFETCH(double, fontScale);
    QFETCH(double, textScale);
    const QFont original = QApplication::font();
    // The font belongs to the whole application. The guard puts it back even when a failed check
    // returns early; otherwise the next row would scale an already enlarged font.
    const auto restore = qScopeGuard([&] { QApplication::setFont(original); });
    QFont font = original;
    font.setPointSizeF(original.pointSizeF() * fontScale);
    // Set before the panel is built, so that sizes worked out during its construction already use
    // the new font.
    QApplication::setFont(font);

    Settings settings = AllEnabledSettings();
    settings.PaperFormat = 5; // the longer header text
    SettingsPanel panel(nullptr, settings, false);
    // Has to happen before the window is placed and sized below, as the size must take the longer
    // texts into account.
    if (textScale > 1) {
        LengthenTexts(panel, textScale);
    }
    // Placed and sized as ShowSettingsPanel does it.
    CenterWindow(&panel, nullptr, false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.width() >= 500 && panel.height() >= 340);
    for (int tab = 0; tab < panel.tabs()->count(); ++tab) {
        panel.tabs()->setCurrentIndex(tab);
        // The page just shown gets its final sizes while events are handled; measured earlier, its
        // controls could still have old ones.
        QCoreApplication::processEvents();
        const QStringList clipped = ClippedControls(panel);
        QVERIFY2(clipped.isEmpty(), qPrintable(panel.tabs()->tabText(tab) + QStringLiteral(": ") +
                                               clipped.join(QStringLiteral("; "))));
    }
    // The window fits on the screen it opened on.
    const QRect screen = panel.screen()->availableGeometry();
    // Taken with the frame and against the area free of panels and docks, so that the buttons at
    // the bottom stay within reach.
    QVERIFY2(panel.frameGeometry().width() <= screen.width() &&
                 panel.frameGeometry().height() <= screen.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(panel.width()).arg(panel.height())));
}

// Supplies main() with a QApplication, which widgets need. The include after it is required
// because a class with Q_OBJECT in a source file has its generated code compiled along with that
// file.
QTEST_MAIN(SettingsPanelTest)
#include "SettingsPanelTest.moc"
