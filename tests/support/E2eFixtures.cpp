/*
 * Locates and copies the end-to-end fixtures, and judges from a handful of sampled pixels whether
 * a rendered page shows the quad image where it should. The page check goes through the quadrants
 * first and then the surroundings, and the first wrong pixel ends it with a message naming its
 * place.
 */
#include "E2eFixtures.h"

#include "PixelComparison.h"
#include "TestData.h"

#include <QFile>

#include <ios>

namespace testsupport {

QString E2eFixture(const QString& name) {
    return QString::fromStdString(TestDataPath("e2e/" + name.toStdString()));
}

QString CopyE2eFixture(const QString& name, const QString& folder, const QString& newName) {
    const QString target = folder + '/' + (newName.isEmpty() ? name : newName);
    // QFile::copy refuses to overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(target);
    return QFile::copy(E2eFixture(name), target) ? target : QString();
}

testing::AssertionResult ShowsQuadAt(const QImage& page, const QRectF& rect, int tolerance) {
    if (page.isNull()) {
        return testing::AssertionFailure() << "no rendered page";
    }
    const double qw = rect.width() / 4.0;
    const double qh = rect.height() / 4.0;
    // A quarter and three quarters of the way along each side, in the order of kQuadColours: a 200
    // x 100 rectangle is sampled 50 or 150 across and 25 or 75 down.
    const QPointF centres[4] = {
        rect.topLeft() + QPointF(qw, qh), rect.topLeft() + QPointF(3 * qw, qh),
        rect.topLeft() + QPointF(qw, 3 * qh), rect.topLeft() + QPointF(3 * qw, 3 * qh)};
    for (int i = 0; i < 4; ++i) {
        const QPoint at = centres[i].toPoint();
        const QRgb seen = page.pixel(at);
        if (ColourDistance(seen, kQuadColours[i]) > tolerance) {
            return testing::AssertionFailure()
                   << "quadrant " << i << " at " << at.x() << "," << at.y() << " is #" << std::hex
                   << (seen & 0xffffff) << ", expected #" << (kQuadColours[i] & 0xffffff);
        }
    }
    const QPointF middle = rect.center();
    const QPoint outside[4] = {QPointF(rect.left() - 3, middle.y()).toPoint(),
                               QPointF(rect.right() + 3, middle.y()).toPoint(),
                               QPointF(middle.x(), rect.top() - 3).toPoint(),
                               QPointF(middle.x(), rect.bottom() + 3).toPoint()};
    for (const QPoint& at : outside) {
        // A rectangle close to the page's edge has sides with no page beyond them; those points
        // are skipped.
        if (page.rect().contains(at) && ColourDistance(page.pixel(at), 0xffffffff) > 8) {
            return testing::AssertionFailure()
                   << "not white outside the image at " << at.x() << "," << at.y();
        }
    }
    return testing::AssertionSuccess();
}

} // namespace testsupport
