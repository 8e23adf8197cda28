// The measurement shapes on their own: every measure from a table of points
// (pi taken as 3.1415926), derived points, constrained points, labels,
// handles, hit testing, moving inside the image, mirroring and the result record.
#include "FakeMeasureHost.h"

#include "app/measure/manager/ZvMeasureManager.h"
#include "app/measure/shapes/ZvAngleShapes.h"
#include "app/measure/shapes/ZvAnnotationShapes.h"
#include "app/measure/shapes/ZvAreaShapes.h"
#include "app/measure/shapes/ZvCircleShapes.h"
#include "app/measure/shapes/ZvLineShapes.h"
#include "app/shell/UiStrings.h"
#include "app/view/ViewGlobals.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <memory>

using Points = QList<QPointF>;
using ShapePtr = std::unique_ptr<ZvShape>;

namespace {

// Builds a shape through the manager's factory and owns it. Points go in by rising index because
// constrained shapes place a later point relative to earlier ones. A list shorter than the shape
// needs leaves it unfinished, which some rows rely on.
ShapePtr make(int type, const Points& points)
{
    ShapePtr s(ZvMeasureManager::createShape(type));
    for (int i = 0; i < points.size(); ++i)
        s->setPoint(i, points[i]);
    return s;
}

// Maps a table's measure name to the getter. An unknown name gives NAN, which the finite check in
// measures() turns into a failure, so a misspelt row cannot pass.
double measure(const ZvShape& s, const QString& name)
{
    if (name == "width") return s.width();
    if (name == "height") return s.height();
    if (name == "area") return s.area();
    if (name == "perimeter") return s.perimeter();
    if (name == "major") return s.majorAxis();
    if (name == "minor") return s.minorAxis();
    if (name == "diameter") return s.diameter();
    if (name == "outer") return s.outerDiameter();
    if (name == "angle") return s.angle();
    if (name == "distance") return s.distance();
    if (name == "second") return s.secondWidth();
    return NAN;
}

// The tolerance is relative to b, the expected value, but no smaller than 1e-9: for 600 it is
// 6e-7, for 0 it is 1e-9. A NaN on either side compares false.
bool near(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); }
bool near(QPointF a, QPointF b) { return near(a.x(), b.x()) && near(a.y(), b.y()); }

// Expected values must use this same constant. Full pi differs from it by about 1.7 parts in 100
// million, more than near() allows.
constexpr double pi = 3.1415926;

} // namespace

// The data tables hold whole point lists as column values, so the list type has to be known to the
// meta-type system. The macro belongs outside any namespace.
Q_DECLARE_METATYPE(Points)

class TestShapes : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeMeasureHost> host;

private slots:
    void initTestCase() { loadUiStringsFrom(initUiStringMap(), ZEDRA_SOURCE_DIR "/app/i18n", QStringLiteral("en")); }
    // Qt Test runs this before each data row too, so a scale, resolution, unit or image size
    // changed by one test does not reach the next.
    void init()
    {
        host = std::make_unique<FakeMeasureHost>();
        g_imageSize = QSizeF(400, 300);
        g_imageOrigin = QPointF(0, 0);
    }
    // Runs after the test function has returned and its local shapes are gone. The count must then
    // be zero, so a shape still alive fails the test that made it.
    void cleanup()
    {
        host.reset();
        QCOMPARE(ZvShape::instances(), 0);
    }

    void measures_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Points>("points");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("expected");
        // The int parameter gives the cell the column's exact type, which Qt Test checks. The
        // other tables write int(...) around the type for the same reason.
        const auto row = [](const char* tag, int type, Points p, const char* name, double v) {
            QTest::newRow(tag) << type << p << QString(name) << v;
        };
        // Area shapes.
        row("rect width", SHAPE_RECT, {{10, 10}, {40, 30}}, "width", 30);
        row("rect height", SHAPE_RECT, {{10, 10}, {40, 30}}, "height", 20);
        row("rect area", SHAPE_RECT, {{10, 10}, {40, 30}}, "area", 600);
        row("rect perimeter", SHAPE_RECT, {{10, 10}, {40, 30}}, "perimeter", 100);
        row("rect drawn up-left", SHAPE_RECT, {{40, 30}, {10, 10}}, "area", 600);
        // A measure that lacks the points it needs gives -1, not 0, since 0 is a real result for a
        // flat shape.
        row("rect one point", SHAPE_RECT, {{40, 30}}, "width", -1);
        row("ellipse major", SHAPE_ELLIPSE, {{0, 0}, {20, 10}}, "major", 20);
        row("ellipse minor", SHAPE_ELLIPSE, {{0, 0}, {20, 10}}, "minor", 10);
        // The bounding box is 20 by 10, so the half axes are 10 and 5.
        row("ellipse area", SHAPE_ELLIPSE, {{0, 0}, {20, 10}}, "area", pi * 10 * 5);
        row("ellipse perimeter", SHAPE_ELLIPSE, {{0, 0}, {20, 10}}, "perimeter", 48.442240254316275);
        row("ellipse as circle area", SHAPE_ELLIPSE, {{0, 0}, {10, 10}}, "area", pi * 25);
        row("ellipse as circle perimeter", SHAPE_ELLIPSE, {{0, 0}, {10, 10}}, "perimeter", pi * 10);
        // A flat ellipse runs twice along its major axis.
        row("flat ellipse perimeter", SHAPE_ELLIPSE, {{0, 0}, {20, 0}}, "perimeter", 40);
        row("flat ellipse area", SHAPE_ELLIPSE, {{0, 0}, {20, 0}}, "area", 0);
        row("polygon area", SHAPE_POLYGON, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, "area", 100);
        row("polygon perimeter", SHAPE_POLYGON, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, "perimeter", 40);
        row("two-vertex polygon area", SHAPE_POLYGON, {{0, 0}, {3, 4}}, "area", 0);
        // The closing edge counts even with two vertices: 5 there and 5 back.
        row("two-vertex polygon perimeter", SHAPE_POLYGON, {{0, 0}, {3, 4}}, "perimeter", 10);
        // The signed area cancels: the cross products of the edges are 0, -100, 100 and 0. A
        // self-crossing outline therefore reports less than it covers.
        row("bow tie area", SHAPE_POLYGON, {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, "area", 0);
        // Two sides of 10 and two diagonals of 10 times the root of 2.
        row("bow tie perimeter", SHAPE_POLYGON, {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, "perimeter",
            20 + 20 * std::sqrt(2.0));
        // A curve stays open: 5 + 6 = 11, with no edge back to the start. One point gives length
        // 0, unlike the rectangle's -1.
        row("curve length", SHAPE_CURVE, {{0, 0}, {3, 4}, {3, 10}}, "width", 11);
        row("curve of one point", SHAPE_CURVE, {{3, 4}}, "width", 0);
        // Lines.
        row("line", SHAPE_LINE, {{0, 0}, {3, 4}}, "width", 5);
        row("arrow", SHAPE_ARROW, {{0, 0}, {3, 4}}, "width", 5);
        // The second point takes the y of the first, so the length is 40 - 10 = 30 and the 90 has
        // no effect.
        row("horizontal line off its y", SHAPE_HLINE, {{10, 5}, {40, 90}}, "width", 30);
        row("vertical line off its x", SHAPE_VLINE, {{10, 5}, {90, 45}}, "width", 40);
        // Angles and distances.
        row("right angle", SHAPE_ANGLE, {{10, 0}, {0, 0}, {0, 10}}, "angle", std::acos(0.0) / pi * 180);
        // Rounding carries this cosine to -1.000000000000001.
        row("straight angle", SHAPE_ANGLE, {{1, 3}, {0, 0}, {-7, -21}}, "angle", std::acos(-1.0) / pi * 180);
        // An arm of length zero would make the cosine 0 / 0; the result has to be 0 instead of
        // NaN.
        row("angle with an empty arm", SHAPE_ANGLE, {{0, 0}, {0, 0}, {0, 10}}, "angle", 0);
        // The direction comes from a true arc tangent but is turned into degrees with the short
        // pi, so 45 becomes about 45.00000077. The factor in the expected value repeats that.
        row("four-point angle", SHAPE_ANGLE4, {{0, 0}, {10, 0}, {0, 0}, {5, 5}}, "angle", 45.0 * 3.14159265358979 / pi);
        // Swapping the ends of the second arm turns it round and gives the supplement, 180 - 45,
        // so the order of the points matters.
        row("four-point angle reversed", SHAPE_ANGLE4, {{0, 0}, {10, 0}, {5, 5}, {0, 0}}, "angle",
            135.0 * 3.14159265358979 / pi);
        row("four-point angle parallel", SHAPE_ANGLE4, {{0, 0}, {10, 0}, {0, 5}, {10, 5}}, "angle", 0);
        row("point to line", SHAPE_VERTICAL, {{0, 5}, {10, 5}, {3, 20}}, "distance", 15);
        row("point to slanted line", SHAPE_VERTICAL, {{0, 0}, {10, 10}, {10, 0}}, "distance", std::sqrt(50.0));
        row("perpendicular base", SHAPE_VERTICAL4, {{0, 0}, {10, 0}, {5, 0}, {9, 7}}, "width", 10);
        // The typed point (9, 7) is first pulled onto the perpendicular through (5, 0) and becomes
        // (5, 7), hence 7 and not the slanted distance.
        row("perpendicular", SHAPE_VERTICAL4, {{0, 0}, {10, 0}, {5, 0}, {9, 7}}, "second", 7);
        row("slanted perpendicular", SHAPE_VERTICAL4, {{0, 0}, {10, 10}, {10, 0}, {20, 0}}, "second", std::sqrt(50.0));
        // The fourth point (20, 33) is pulled onto y = 10, the parallel through the third, so its
        // own height does not change the distance.
        row("parallel", SHAPE_PARALLEL, {{0, 0}, {10, 0}, {0, 10}, {20, 33}}, "distance", 10);
        row("slanted parallel", SHAPE_PARALLEL, {{0, 0}, {10, 10}, {0, 10}, {10, 30}}, "distance", std::sqrt(50.0));
        // Each pair of parallels is reduced to its mid-line: y = 0 and 4 give 2, y = 20 and 30
        // give 25, and the distance is 23.
        const Points pairs = {{0, 0}, {10, 0}, {0, 4}, {10, 4}, {0, 20}, {10, 20}, {0, 30}, {10, 30}};
        row("two parallels", SHAPE_TWO_PARALLELS, pairs, "distance", 23);
        // The second line runs right to left. Averaging ends by index would put both ends of the
        // mid-line at (5, 2), so the ends must be matched by direction first.
        const Points reversed = {{0, 0}, {10, 0}, {10, 4}, {0, 4}, {0, 20}, {10, 20}, {0, 30}, {10, 30}};
        row("two parallels, one reversed", SHAPE_TWO_PARALLELS, reversed, "distance", 23);
        // Seven of the eight points: the last line is incomplete, so there is no distance yet.
        row("two parallels unfinished", SHAPE_TWO_PARALLELS, pairs.mid(0, 7), "distance", -1);
        // Circles.
        row("circle diameter", SHAPE_CIRCLE, {{0, 0}, {3, 4}}, "diameter", 10);
        row("circle perimeter", SHAPE_CIRCLE, {{0, 0}, {3, 4}}, "perimeter", 31.415926);
        row("circle area", SHAPE_CIRCLE, {{0, 0}, {3, 4}}, "area", 78.539815);
        // Here the two points are the ends of a diameter, hypot(6, 8) = 10. With SHAPE_CIRCLE the
        // same points would be centre and rim and give 20.
        row("two-point circle", SHAPE_CIRCLE2, {{0, 0}, {6, 8}}, "diameter", 10);
        // The angle at (0, 0) is right, so the side from (2, 0) to (0, 2) is the diameter, 2 times
        // the root of 2.
        row("three-point circle", SHAPE_CIRCLE3, {{0, 0}, {2, 0}, {0, 2}}, "diameter", 2 * std::sqrt(2.0));
        row("three-point circle area", SHAPE_CIRCLE3, {{0, 0}, {2, 0}, {0, 2}}, "area", 2 * pi);
        row("collinear three-point circle", SHAPE_CIRCLE3, {{0, 0}, {1, 1}, {2, 2}}, "diameter", 0);
        // The diameter follows the second point and the outer diameter the third, whichever ring
        // is larger. Here "outer" is 6 and the other 10, so the area, 25 - 9 = 16 times pi, and
        // the width, 5 - 3 = 2, must not depend on the order.
        row("annulus inner", SHAPE_ANNULUS, {{0, 0}, {5, 0}, {0, 3}}, "diameter", 10);
        row("annulus outer", SHAPE_ANNULUS, {{0, 0}, {5, 0}, {0, 3}}, "outer", 6);
        row("annulus area", SHAPE_ANNULUS, {{0, 0}, {5, 0}, {0, 3}}, "area", 16 * pi);
        row("annulus swapped area", SHAPE_ANNULUS, {{0, 0}, {0, 3}, {5, 0}}, "area", 16 * pi);
        row("annulus width", SHAPE_ANNULUS, {{0, 0}, {5, 0}, {0, 3}}, "distance", 2);
        // Two circles report diameters, as every circle does.
        row("two circles first", SHAPE_TWO_CIRCLES, {{0, 0}, {5, 0}, {20, 0}, {20, 3}}, "diameter", 10);
        row("two circles second", SHAPE_TWO_CIRCLES, {{0, 0}, {5, 0}, {20, 0}, {20, 3}}, "outer", 6);
        row("two circles distance", SHAPE_TWO_CIRCLES, {{0, 0}, {5, 0}, {20, 0}, {20, 3}}, "distance", 20);
        // The first three points give centre (1, 1) and radius root 2, the last three centre (12,
        // 2) and radius 2 root 2. The centres are 11 apart in x and 1 in y.
        const Points six = {{0, 0}, {2, 0}, {0, 2}, {10, 0}, {14, 0}, {10, 4}};
        row("three-point two circles first", SHAPE_TWO_CIRCLES3, six, "diameter", 2 * std::sqrt(2.0));
        row("three-point two circles second", SHAPE_TWO_CIRCLES3, six, "outer", 4 * std::sqrt(2.0));
        row("three-point two circles distance", SHAPE_TWO_CIRCLES3, six, "distance", std::hypot(11.0, 1.0));
        row("half arc angle", SHAPE_ARC, {{10, 0}, {0, -10}, {-10, 0}}, "angle", 180);
        row("half arc length", SHAPE_ARC, {{10, 0}, {0, -10}, {-10, 0}}, "width", 10 * pi);
        row("half arc diameter", SHAPE_ARC, {{10, 0}, {0, -10}, {-10, 0}}, "diameter", 20);
        row("lower half arc", SHAPE_ARC, {{10, 0}, {0, 10}, {-10, 0}}, "angle", 180);
        // Straight up is atan(inf) / (2 pi) x 360 with pi as the shapes take it.
        const double up = 90 * 3.14159265358979 / pi;
        // The middle point picks which way round the arc runs. All points lie at radius 10 about
        // the origin: (6, -8) is on the short way between the ends, while (-6, 8) below gives the
        // remaining three quarters.
        row("quarter arc", SHAPE_ARC, {{10, 0}, {6, -8}, {0, -10}}, "angle", up);
        row("quarter arc length", SHAPE_ARC, {{10, 0}, {6, -8}, {0, -10}}, "width", 20 * pi * up / 360);
        row("three-quarter arc", SHAPE_ARC, {{10, 0}, {-6, 8}, {0, -10}}, "angle", 360 - up);
        // No circle passes through collinear points, so angle and length are -1, where the
        // three-point circle reports a diameter of 0.
        row("collinear arc", SHAPE_ARC, {{0, 0}, {5, 5}, {10, 10}}, "angle", -1);
        row("collinear arc length", SHAPE_ARC, {{0, 0}, {5, 5}, {10, 10}}, "width", -1);
    }
    void measures()
    {
        QFETCH(int, type);
        QFETCH(Points, points);
        QFETCH(QString, name);
        QFETCH(double, expected);
        const ShapePtr s = make(type, points);
        const double v = measure(*s, name);
        // Checked before the comparison so that a NaN or infinity is reported by itself. The
        // message below prints 17 digits because a difference near the tolerance would vanish in
        // the default six.
        QVERIFY2(std::isfinite(v), qPrintable(QString::number(v)));
        QVERIFY2(near(v, expected), qPrintable(QStringLiteral("%1, expected %2").arg(v, 0, 'g', 17).arg(expected, 0, 'g', 17)));
    }

    void derivedPoints_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Points>("points");
        QTest::addColumn<Points>("derived"); // geometryPoints, then auxPoints
        // The head reaches 24 back from the tip and 15.84 to either side: tip (100, 0) gives x =
        // 76. The next rows turn the same head, and the order of its two corners turns with it.
        QTest::newRow("arrow right") << int(SHAPE_ARROW) << Points{{0, 0}, {100, 0}} << Points{{76, -15.84}, {76, 15.84}};
        QTest::newRow("arrow left") << int(SHAPE_ARROW) << Points{{100, 0}, {0, 0}} << Points{{24, 15.84}, {24, -15.84}};
        QTest::newRow("arrow up") << int(SHAPE_ARROW) << Points{{0, 100}, {0, 0}} << Points{{-15.84, 24}, {15.84, 24}};
        QTest::newRow("arrow down") << int(SHAPE_ARROW) << Points{{0, 0}, {0, 100}} << Points{{15.84, 76}, {-15.84, 76}};
        // With no direction to follow, the head is the one of an arrow pointing down: 50 + 15.84
        // and 50 - 24.
        QTest::newRow("arrow on one spot") << int(SHAPE_ARROW) << Points{{50, 50}, {50, 50}}
                                           << Points{{65.84, 26}, {34.16, 26}};
        QTest::newRow("foot") << int(SHAPE_VERTICAL) << Points{{0, 5}, {10, 5}, {3, 20}} << Points{{3, 5}, {3, 20}};
        // A vertical base has no finite slope, so it needs its own path. The foot (7, 20) also
        // lies past the end of the base, which counts as an endless line.
        QTest::newRow("foot on vertical base") << int(SHAPE_VERTICAL) << Points{{7, 0}, {7, 10}, {3, 20}}
                                               << Points{{7, 20}, {3, 20}};
        // The midpoint of the base, then its foot on the parallel, so the two ends of the distance
        // line stand square to both lines.
        QTest::newRow("parallel midpoint and foot") << int(SHAPE_PARALLEL) << Points{{0, 0}, {10, 0}, {0, 10}, {20, 33}}
                                                    << Points{{5, 0}, {5, 10}};
        // Four mid-line ends come first, then the middle of each mid-line. The second line is
        // reversed here as well, yet the mid-line still runs from (0, 2) to (10, 2).
        QTest::newRow("mid-lines, K and L") << int(SHAPE_TWO_PARALLELS)
                                            << Points{{0, 0}, {10, 0}, {10, 4}, {0, 4}, {0, 20}, {10, 20}, {0, 30}, {10, 30}}
                                            << Points{{0, 2}, {10, 2}, {0, 25}, {10, 25}, {5, 2}, {5, 25}};
        QTest::newRow("two centres") << int(SHAPE_TWO_CIRCLES3)
                                     << Points{{0, 0}, {2, 0}, {0, 2}, {10, 0}, {14, 0}, {10, 4}} << Points{{1, 1}, {12, 2}};
        // The single point is the middle of the bar: a length of 50 spans x = 75 to 125, and each
        // tick reaches 12 up and 12 down.
        QTest::newRow("scale bar ticks") << int(SHAPE_SCALE_BAR) << Points{{100, 50}}
                                         << Points{{75, 38}, {75, 62}, {125, 38}, {125, 62}};
        // The end bars stand across the line and reach 30 to each side, from 50 - 30 = 20 to 50 +
        // 30 = 80.
        QTest::newRow("vertical calibration line") << int(SHAPE_CALIBRATION) << Points{{50, 10}, {50, 90}}
                                                   << Points{{20, 10}, {80, 10}, {20, 90}, {80, 90}};
        QTest::newRow("horizontal calibration line") << int(SHAPE_CALIBRATION) << Points{{10, 50}, {90, 50}}
                                                     << Points{{10, 80}, {10, 20}, {90, 80}, {90, 20}};
    }
    void derivedPoints()
    {
        QFETCH(int, type);
        QFETCH(Points, points);
        QFETCH(Points, derived);
        ShapePtr s(ZvMeasureManager::createShape(type));
        // The length goes in before the point. Writing the field recomputes nothing, and the ticks
        // are read as plain lists right after setPoint().
        if (type == SHAPE_SCALE_BAR)
            static_cast<ZvScaleBar*>(s.get())->pixelLength = 50;
        for (int i = 0; i < points.size(); ++i)
            s->setPoint(i, points[i]);
        const Points got = s->geometryPoints + s->auxPoints;
        // A wrong count ends the test here, before the loop indexes both lists.
        QCOMPARE(got.size(), derived.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(near(got[i], derived[i]), qPrintable(QStringLiteral("point %1: (%2, %3)").arg(i).arg(got[i].x()).arg(got[i].y())));
    }

    void constrainedPoints()
    {
        // A horizontal line stays on its first point's y; dragging an end moves it sideways only.
        ShapePtr h = make(SHAPE_HLINE, {{10, 50}, {80, 10}});
        QCOMPARE(h->point(1), QPointF(80, 50));
        h->setPoint(0, QPointF(5, 0));
        QCOMPARE(h->point(0), QPointF(5, 50));
        ShapePtr v = make(SHAPE_VLINE, {{10, 50}, {80, 10}});
        QCOMPARE(v->point(1), QPointF(10, 10));

        // The parallel's fourth point stays on the parallel through P2; P0 slides on the base.
        ShapePtr par = make(SHAPE_PARALLEL, {{0, 0}, {10, 10}, {0, 10}, {10, 30}});
        // From (0, 10) to (10, 30) is (10, 20); its part along the direction (1, 1) is (15, 15),
        // which lands on (15, 25). Points on this parallel satisfy y - x = 10.
        QVERIFY(near(par->point(3), QPointF(15, 25)));
        par->setPoint(3, QPointF(-40, 90));
        QVERIFY(near(par->point(3).y() - par->point(3).x(), 10));
        par->setPoint(0, QPointF(3, 7));
        // (3, 7) drops square onto the base y = x at (5, 5). The base keeps its direction, so the
        // distance checked next is unchanged.
        QVERIFY(near(par->point(0), QPointF(5, 5)));
        QVERIFY(near(par->distance(), std::sqrt(50.0)));

        // The perpendicular's fourth point stays on the perpendicular through P2.
        ShapePtr perp = make(SHAPE_VERTICAL4, {{0, 0}, {10, 10}, {10, 0}, {20, 0}});
        // The perpendicular through (10, 0) runs along (1, -1), and (20, 0) falls on it at (15,
        // -5). Its points satisfy x + y = 10, which the next check uses.
        QVERIFY(near(perp->point(3), QPointF(15, -5)));
        perp->setPoint(2, QPointF(0, 0));
        QVERIFY(near(perp->point(2).x() + perp->point(2).y(), 10)); // P2 slid along its perpendicular

        // Two parallels: the odd points follow the parallel through the point before them.
        ShapePtr two = make(SHAPE_TWO_PARALLELS, {{0, 0}, {10, 0}, {0, 4}, {10, 9}});
        QCOMPARE(two->point(3), QPointF(10, 4));

        // Dragging a centre of the three-point two circles moves that circle only, kept inside the image.
        ShapePtr circles = make(SHAPE_TWO_CIRCLES3, {{20, 20}, {22, 20}, {20, 22}, {60, 60}, {62, 60}, {60, 62}});
        // Index 6 follows the six stored points and addresses the first derived centre, (21, 21).
        // The drag asks for 121 to the left but gets 20, where the leftmost stored point meets x =
        // 0. The limit is on the points: the circle itself, centre (1, 21) and radius 1.41, still
        // crosses the edge slightly.
        circles->setPoint(6, QPointF(-100, 21));
        QCOMPARE(circles->point(0), QPointF(0, 20));
        QCOMPARE(circles->point(1), QPointF(2, 20));
        QCOMPARE(circles->point(3), QPointF(60, 60));
        QVERIFY(near(circles->auxPoint(0), QPointF(1, 21)));
    }

    void pointListEdges()
    {
        ShapePtr poly = make(SHAPE_POLYGON, {});
        QCOMPARE(poly->boundingRect(), QRectF(0, 0, 0, 0));
        QCOMPARE(poly->center(), QPointF(0, 0));
        poly->setPoint(0, QPointF(1, 2)); // index == count appends
        poly->setPoint(2, QPointF(5, 6)); // beyond the count: ignored
        poly->setPoint(-1, QPointF(5, 6));
        QCOMPARE(poly->points, Points({{1, 2}}));
        // Reading past the end gives the origin for stored and derived points alike, so a caller
        // cannot tell it from a real point at (0, 0).
        QCOMPARE(poly->point(7), QPointF(0, 0));
        QCOMPARE(poly->auxPoint(3), QPointF(0, 0));
        QCOMPARE(poly->handleAt(QPointF(300, 300)), -1);
    }

    void arcBoxes()
    {
        // The box fits the part of the circle that is drawn, not the full circle: the upper half
        // spans y from -10 to 0, the lower from 0 to 10.
        QCOMPARE(make(SHAPE_ARC, {{10, 0}, {0, -10}, {-10, 0}})->boundingRect(), QRectF(-10, -10, 20, 10));
        QCOMPARE(make(SHAPE_ARC, {{10, 0}, {0, 10}, {-10, 0}})->boundingRect(), QRectF(-10, 0, 20, 10));
        // Collinear points make no arc: no number that is not finite anywhere.
        ShapePtr flat = make(SHAPE_ARC, {{0, 0}, {5, 5}, {10, 10}});
        // Without a circle the box falls back to the points themselves, and the shape can still be
        // picked along their line.
        QCOMPARE(flat->boundingRect(), QRectF(0, 0, 10, 10));
        QVERIFY(flat->labelRect().isNull());
        flat->visible = true;
        QVERIFY(flat->hitTest(QPointF(7, 7)));
    }

    void angleArmDirections()
    {
        // Directions grow counter-clockwise as seen on screen. Since y grows downwards, a point
        // below the vertex is at 270 and one above it at 90.
        QCOMPARE(ZvAngle::armDirection(QPointF(10, 0), QPointF(0, 0)), 0.0);
        QCOMPARE(ZvAngle::armDirection(QPointF(0, 10), QPointF(0, 0)), 270.0);
        QCOMPARE(ZvAngle::armDirection(QPointF(0, -10), QPointF(0, 0)), 90.0);
        QCOMPARE(ZvAngle::armDirection(QPointF(-10, 0), QPointF(0, 0)), 180.0);
        // Pointing right is 360 here but 0 in armDirection(), so results of the two functions must
        // not be mixed or compared.
        QCOMPARE(Zv4PtAngle::rayDirection(QPointF(10, 0), QPointF(0, 0)), 360.0);
        QVERIFY(near(Zv4PtAngle::rayDirection(QPointF(10, -10), QPointF(0, 0)), 45.0 * 3.14159265358979 / pi));
        const auto* a4 = static_cast<Zv4PtAngle*>(make(SHAPE_ANGLE4, {{0, 0}, {10, 0}, {5, 5}, {5, 10}}).release());
        // The second arm, from (5, 5) to (5, 10), does not reach the base. Both arms are extended
        // as endless lines, which meet at (5, 0).
        QCOMPARE(a4->intersection(), QPointF(5, 0));
        // release() gave up ownership, and the instance count in cleanup() needs the shape gone.
        delete a4;
    }

    void handleSizeFollowsZoom_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("side");
        // A scale of 0 must not be divided by; the handle keeps its size for 100 %.
        QTest::newRow("no view") << 0.0 << 8.0;
        QTest::newRow("100 %") << 1.0 << 8.0;
        QTest::newRow("200 %") << 2.0 << 4.0;
        // 8 / 0.3 is 26.67, and the side is cut to whole pixels, not rounded up to 27.
        QTest::newRow("30 %") << 0.3 << 26.0;
    }
    void handleSizeFollowsZoom()
    {
        QFETCH(double, scale);
        QFETCH(double, side);
        host->scale = scale;
        QCOMPARE(ZvShape::handleRect(QPointF(100, 100)).size(), QSizeF(side, side));
    }

    void handles()
    {
        ShapePtr rect = make(SHAPE_RECT, {{10, 20}, {30, 60}});
        const QList<QRectF> h = rect->updateHandles();
        QCOMPARE(h.size(), 8);
        // Handles run column by column from the left, top to bottom in each. The middle column has
        // two, as a rectangle gets no handle at its centre.
        const Points centres = {{10, 20}, {10, 40}, {10, 60}, {20, 20}, {20, 60}, {30, 20}, {30, 40}, {30, 60}};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(h[i].center(), centres[i]);
        QCOMPARE(make(SHAPE_CURVE, {{0, 0}, {5, 5}, {9, 9}})->updateHandles().size(), 2);
        QVERIFY(make(SHAPE_SCALE_BAR, {{50, 50}})->updateHandles().isEmpty());
        QCOMPARE(make(SHAPE_CROSS_HLINE, {{0, 50}, {100, 50}})->updateHandles().size(), 3);

        // The centre handle of a circle is no handle: pressing there moves the circle.
        ShapePtr c2 = make(SHAPE_CIRCLE2, {{100, 100}, {160, 180}});
        QCOMPARE(c2->updateHandles().size(), 3);
        // The centre is (130, 140), so this press falls within its 8-pixel square and still counts
        // as the body. The rim is 50 away, so the hit below can come from the centre alone.
        QVERIFY(!c2->hitHandle(QPointF(131, 139)));
        QVERIFY(c2->hitTest(QPointF(131, 139)));
        QVERIFY(c2->hitHandle(QPointF(161, 179)));
        QVERIFY(!make(SHAPE_POINT, {{50, 50}})->hitHandle(QPointF(50, 50)));
    }

    void hiddenOrLockedShapesAreNeverHit_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Points>("points");
        QTest::addColumn<QPointF>("onShape");
        QTest::newRow("rectangle") << int(SHAPE_RECT) << Points{{50, 50}, {150, 100}} << QPointF(50, 75);
        QTest::newRow("point") << int(SHAPE_POINT) << Points{{50, 50}} << QPointF(52, 50);
        QTest::newRow("horizontal line") << int(SHAPE_HLINE) << Points{{50, 50}, {150, 50}} << QPointF(100, 53);
        QTest::newRow("vertical line") << int(SHAPE_VLINE) << Points{{50, 50}, {50, 150}} << QPointF(53, 100);
        QTest::newRow("cross line") << int(SHAPE_CROSS_HLINE) << Points{{50, 50}, {150, 50}} << QPointF(100, 52);
        QTest::newRow("circle centre") << int(SHAPE_CIRCLE) << Points{{100, 100}, {130, 100}} << QPointF(100, 100);
        QTest::newRow("slanted line through the origin") << int(SHAPE_LINE) << Points{{0, 0}, {100, 100}} << QPointF(50, 51);
    }
    void hiddenOrLockedShapesAreNeverHit()
    {
        QFETCH(int, type);
        QFETCH(Points, points);
        QFETCH(QPointF, onShape);
        ShapePtr s = make(type, points);
        s->updateHandles();
        // Shows that the position does hit before the flags change; without it, the refusals below
        // could come from a badly chosen point.
        QVERIFY(s->hitTest(onShape));
        // The first pass is hidden but not locked, the second locked but visible, so each flag has
        // to block the hits without the other.
        for (const bool hidden : {true, false}) {
            s->visible = !hidden;
            s->locked = !hidden;
            QVERIFY(!s->hitTest(onShape));
            QVERIFY(!s->hitHandle(points[0]));
            const QPointF inLabel = s->labelRect().center();
            QVERIFY(!s->labelHit(inLabel));
        }
        QVERIFY(!s->hitTest(QPointF(300, 5)));
    }

    void labelTexts()
    {
        // The short pi makes this about 90.0000015, which two decimals hide.
        QCOMPARE(make(SHAPE_ANGLE, {{10, 0}, {0, 0}, {0, 10}})->labelLine(LK_ANGLE, 0),
                 stringForId(g_uiStrings, "ids_angle") + QStringLiteral(":90.00\u00B0 "));
        // Resolution is in pixels per metre, so 1000 makes a pixel one millimetre, and unit 3
        // selects millimetres. Areas use the square of that factor.
        host->resolution = 1000; // one millimetre per pixel
        host->unit = 3;
        ShapePtr rect = make(SHAPE_RECT, {{10, 10}, {40, 30}});
        QCOMPARE(rect->labelLine(LK_AREA, 0), stringForId(g_uiStrings, "ids_sheet4") + QStringLiteral(":600.00mm\u00B2 "));
        QCOMPARE(make(SHAPE_POINT, {{3, 4}})->labelLine(LK_POSITION, 0), QStringLiteral("(3.00,4.00)mm "));
        QCOMPARE(make(SHAPE_VERTICAL4, {{0, 0}, {10, 0}, {5, 0}, {5, 7}})->labelLine(LK_LENGTH, 2),
                 stringForId(g_uiStrings, "ids_sheet5") + QStringLiteral("2:7.00mm "));
    }

    void scaleBarLabel_data()
    {
        QTest::addColumn<double>("pixels");
        QTest::addColumn<double>("resolution");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("line");
        // 50 / 1e6 metres is 50 micrometres. Whole lengths drop their decimals here, unlike the
        // other labels, while fractions show two; the rows with resolution 0 are uncalibrated and
        // read in pixels.
        QTest::newRow("50 um at 1e6 px/m") << 50.0 << 1e6 << 2 << QString::fromUtf8("50\u00B5m ");
        QTest::newRow("12.5 px") << 12.5 << 0.0 << 0 << QStringLiteral("12.50px ");
        QTest::newRow("12 px") << 12.0 << 0.0 << 0 << QStringLiteral("12px ");
        QTest::newRow("0.5 px") << 0.5 << 0.0 << 0 << QStringLiteral("0.50px ");
        QTest::newRow("100.5 px") << 100.5 << 0.0 << 0 << QStringLiteral("100.50px ");
    }
    void scaleBarLabel()
    {
        QFETCH(double, pixels);
        QFETCH(double, resolution);
        QFETCH(int, unit);
        QFETCH(QString, line);
        host->resolution = resolution;
        host->unit = unit;
        ZvScaleBar bar;
        bar.pixelLength = pixels;
        bar.setPoint(0, QPointF(100, 100));
        QCOMPARE(bar.labelLine(LK_LENGTH, 0), line);
        // The height comes from the ticks, 12 on either side of the bar, and does not change with
        // its length.
        QCOMPARE(bar.boundingRect().height(), 24.0);
        QVERIFY(!bar.hitHandle(QPointF(100, 100)));
    }

    void labelBorderIsNoHit()
    {
        ShapePtr line = make(SHAPE_LINE, {{100, 200}, {300, 200}});
        const QRectF r = line->labelRect();
        QVERIFY(r.width() > 4 && r.height() > 4);
        const QPointF c = r.center();
        QVERIFY(line->labelHit(c));
        // The border itself must not hit. QRectF::contains() counts points on the edge as inside,
        // so it cannot serve for this test by itself.
        QVERIFY(!line->labelHit(QPointF(r.x(), c.y())));
        QVERIFY(!line->labelHit(QPointF(c.x(), r.y())));
        QVERIFY(!line->labelHit(QPointF(r.x() + r.width(), c.y())));
        QVERIFY(!line->labelHit(QPointF(c.x(), r.y() + r.height())));
    }

    void movesStayInsideTheImage()
    {
        ShapePtr rect = make(SHAPE_RECT, {{20, 20}, {60, 50}});
        // The move is shortened, not refused: the left edge is at 20, so 20 of the 50 are carried
        // out.
        rect->moveBy(QPointF(-50, 0));
        QCOMPARE(rect->boundingRect().x(), 0.0);
        rect->moveBy(QPointF(0, 500));
        QCOMPARE(rect->boundingRect().bottom(), 300.0);
        // Wider than the image: aligned with the right edge.
        ShapePtr wide = make(SHAPE_LINE, {{-50, 10}, {450, 10}});
        // At 500 wide it cannot fit into 400, so one edge has to win: the right one lands on 400
        // and the left one on -100.
        wide->moveBy(QPointF(-10, 0));
        QCOMPARE(wide->boundingRect().right(), 400.0);
        // A cross line moves across its own direction only, also beyond the image.
        ShapePtr cross = make(SHAPE_CROSS_HLINE, {{0, 290}, {400, 290}});
        cross->moveBy(QPointF(30, 20));
        QCOMPARE(cross->points, Points({{0, 310}, {400, 310}}));
        // The arrow head follows a move.
        ShapePtr arrow = make(SHAPE_ARROW, {{0, 0}, {100, 0}});
        arrow->moveBy(QPointF(10, 20));
        QVERIFY(near(arrow->geometryPoint(0), QPointF(86, 4.16)));
    }

    void mirroring_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("mirrorOfZero");
        // Both rows fit an axis at (width - 1) / 2 cut to a whole number: 1919 / 2 gives 959 and
        // mirrors 0 to 1918, 1920 / 2 gives 960 and mirrors it to 1920. The height of 1080 below
        // gives 1078 in the same way.
        QTest::newRow("1920") << 1920.0 << 1918.0;
        QTest::newRow("1921") << 1921.0 << 1920.0;
    }
    void mirroring()
    {
        QFETCH(double, width);
        QFETCH(double, mirrorOfZero);
        g_imageSize = QSizeF(width, 1080);
        ShapePtr arrow = make(SHAPE_ARROW, {{0, 5}, {100, 5}});
        arrow->flipHorizontally();
        QCOMPARE(arrow->points, Points({{mirrorOfZero, 5}, {mirrorOfZero - 100, 5}}));
        QVERIFY(near(arrow->geometryPoint(0).x(), mirrorOfZero - 76)); // head recomputed
        arrow->flipVertically();
        QCOMPARE(arrow->point(0).y(), 1078.0 - 5);
    }

    void resultRecord()
    {
        host->resolution = 1000;
        host->unit = 3; // 1 mm per pixel
        ShapePtr perp = make(SHAPE_VERTICAL4, {{0, 0}, {10, 0}, {5, 0}, {5, 7}});
        perp->name = QStringLiteral("V1");
        ZvShapeInfo info;
        perp->toShapeInfo(4, info);
        QCOMPARE(info.index, 4);
        QCOMPARE(info.type, int(SHAPE_VERTICAL4));
        QCOMPARE(info.name, QStringLiteral("V1"));
        // Two lengths share one field, separated by a comma and wrapped in quotes that are part of
        // the text.
        QCOMPARE(info.sizeText, QStringLiteral("\"10.000000,7.000000\""));
        QCOMPARE(info.diameter, -1.0);
        QCOMPARE(info.angle, -1.0);

        host->resolution = 500; // 2 mm per pixel
        ShapePtr rect = make(SHAPE_RECT, {{10, 10}, {40, 30}});
        // The record from the first shape is used again, so the fields checked below must be
        // overwritten and not left over.
        rect->toShapeInfo(0, info);
        // Lengths and positions double at 2 mm per pixel, but the area grows by 4: 600 becomes
        // 2400.
        QCOMPARE(info.area, 2400.0);
        QCOMPARE(info.perimeter, 200.0);
        QCOMPARE(info.firstPoint, QPointF(20, 20));
        QCOMPARE(info.center, QPointF(50, 40));
        QCOMPARE(info.sizeText, QStringLiteral("60"));
        // A missing distance is -1 and goes through the same scaling, which makes it -2. Readers
        // of the record should look for a negative value, not for -1.
        QCOMPARE(info.distance, -2.0);
    }

    void copiesKeepTheirOwnFields()
    {
        ZvText text;
        text.setPoint(0, QPointF(1, 2));
        text.setText(QStringLiteral("note"));
        text.savePoints();
        const ShapePtr copy(text.clone());
        QCOMPARE(copy->type, int(SHAPE_TEXT));
        QCOMPARE(copy->text(), QStringLiteral("note"));
        // The saved points belong to the original's own state; they were filled above so that an
        // empty list in the copy means something.
        QVERIFY(copy->savedPoints.isEmpty());
        ZvScaleBar bar;
        bar.pixelLength = 42;
        const ShapePtr barCopy(bar.clone());
        // The bar has no point at all here, so its width comes from the copied length alone.
        QCOMPARE(barCopy->width(), 42.0);
    }

    void paintingDrawsWhereThePointsAre()
    {
        // Each shape paints over its own points and nowhere near the far corner.
        QImage img(400, 300, QImage::Format_RGB32);
        // Walks the types by number, which needs them to run without gaps up to SHAPE_CROSS_VLINE.
        for (int type = 0; type <= SHAPE_CROSS_VLINE; ++type) {
            if (type == SHAPE_TEXT || type == SHAPE_POINT)
                continue;
            img.fill(Qt::white);
            // Points needed per type, indexed by the type's number. A type added or moved in the
            // enumeration needs the same change here, or shapes get the wrong number of points or
            // the read runs past the end.
            static const int needed[] = {2, 2, 4, 2, 2, 2, 2, 1, 3, 4, 4, 8, 3, 4, 2, 2, 3, 4, 3, 4, 6, 3, 2, 1, 2, 2, 2};
            const Points all = {{100, 100}, {200, 100}, {200, 180}, {120, 180}, {100, 150}, {150, 120}, {170, 160}, {110, 130}};
            const Points pts = all.mid(0, needed[type]);
            ShapePtr s(ZvMeasureManager::createShape(type));
            if (type == SHAPE_SCALE_BAR)
                static_cast<ZvScaleBar*>(s.get())->pixelLength = 100;
            for (int i = 0; i < pts.size(); ++i)
                s->setPoint(i, pts[i]);
            s->penColor = Qt::black;
            s->penWidth = 2;
            s->selected = false;
            QPainter p(&img);
            s->draw(&p);
            p.end();
            int dark = 0;
            // The window leaves room around the points, which span 100 to 200 by 100 to 180. The
            // scale bar needs it on the left: 100 long about x = 100, it starts at 50.
            for (int y = 80; y < 200; ++y)
                for (int x = 40; x < 260; ++x)
                    dark += qGray(img.pixel(x, y)) < 128;
            QVERIFY2(dark > 20, qPrintable(QString::number(type)));
            QCOMPARE(img.pixel(395, 295), qRgb(255, 255, 255));
        }
    }
};

QTEST_MAIN(TestShapes)
#include "tst_shapes.moc"
