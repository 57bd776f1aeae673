#pragma once

// The end-to-end fixtures of tests/data/e2e (written by its make-fixtures.sh),
// shared by the build job's tests and duzere-cli's, and how a rendered page
// shows the quad fixtures.

#include "QtFileContents.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <gtest/gtest.h>

namespace testsupport {

QString E2eFixture(const QString& name);
// A copy of a fixture in `folder`, for runs that must own their inputs; empty
// when the copy fails.
QString CopyE2eFixture(const QString& name, const QString& folder, const QString& newName = {});

// The colours of the quadrants of the quad fixtures: top-left, top-right,
// bottom-left, bottom-right.
inline constexpr QRgb kQuadColours[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00};
inline constexpr int kQuadWidth = 200;
inline constexpr int kQuadHeight = 100;

// Checks that a quad fixture of kQuadWidth x kQuadHeight pixels was drawn into
// `rect` of the rendered page: each quadrant's centre has its colour, and the
// page is white just outside the rectangle.
testing::AssertionResult ShowsQuadAt(const QImage& page, const QRectF& rect, int tolerance);

} // namespace testsupport
