#pragma once

// A top-level window holding a list view on a file list, as the main window
// holds them, for the window tests of the list view and the thumbnail window.

#include "filelist/FileList.h"
#include "filelist/ui/FileListView.h"

#include <QApplication>
#include <QColor>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QVBoxLayout>
#include <QtTest>

// An item named `name`.jpg; with a preview of the given size in `colour` when
// the size is not empty, as the probe makes it.
inline FileItem TestItem(int64_t id, const QString& name, QSize preview = {},
                         QColor colour = Qt::red) {
    FileItem item;
    item.id = id;
    item.name = name + QStringLiteral(".jpg");
    item.path = QStringLiteral("/photos/") + item.name;
    item.size = 1000;
    if (!preview.isEmpty()) {
        item.width = preview.width();
        item.height = preview.height();
        item.preview = QImage(preview, QImage::Format_RGB888);
        item.preview.fill(colour);
    }
    return item;
}

class ListWindow {
  public:
    explicit ListWindow(QSize size = {600, 400}) {
        window.setObjectName(QStringLiteral("mainWindow"));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(15, 15, 15, 15);
        view = new FileListView(&window);
        layout->addWidget(view);
        view->setFileList(&list);
        window.move(200, 150);
        window.resize(size);
    }

    void show() {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // One item per letter of `letters`, named after it.
    void fill(const QString& letters, QSize preview = {}) {
        for (const QChar letter : letters) {
            list.AddItemToList(TestItem(list.count(), letter, preview));
        }
    }

    // The first letters of the rows' names, top to bottom.
    QString order() const {
        QString letters;
        for (const FileItem& item : list.items()) {
            letters += item.name.front();
        }
        return letters;
    }

    // The centre of a row, in the viewport.
    QPoint rowCentre(int row) const { return view->visualRect(list.index(row, 0)).center(); }
    int topRow() const { return view->indexAt(QPoint(1, 1)).row(); }

    // Presses the left button on `row` and moves the mouse until the view
    // starts dragging that row; the drag runs to its end inside.
    void dragRow(int row) {
        const QPoint start = rowCentre(row);
        QWidget* viewport = view->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        QTest::mouseMove(viewport, start + QPoint(0, 2));
        QTest::mouseMove(viewport, start + QPoint(0, QApplication::startDragDistance() + 4));
        // The drag machinery takes the release; the view never sees it.
        QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(1, 1));
    }

    QWidget window;
    FileList list;
    FileListView* view = nullptr;
};

// What the drag machinery sends a widget the cursor moves over.
inline bool SendDragMove(QWidget* target, const QPoint& at, const QMimeData* mime,
                         QEvent::Type type = QEvent::DragMove) {
    QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, {}, type);
    QCoreApplication::sendEvent(target, &move);
    return move.isAccepted();
}

// Enters `target`, moves to `at` and lets go there; returns the action taken.
inline Qt::DropAction SendDrop(QWidget* target, const QPoint& at, const QMimeData* mime) {
    QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) {
        return Qt::IgnoreAction;
    }
    SendDragMove(target, at, mime);
    QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}
