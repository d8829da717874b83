// How the windows look for a user with a large desktop font or another palette: nothing cut
// at 16 pt, every text and tick of an enabled control standing out from its background by
// the contrast WCAG 2.1 asks, and pictures drawn sharp at twice the pixel density.
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>

#include "app/about_box.h"
#include "app/app_images.h"
#include "app/check_window.h"
#include "app/colour_contrast.h"
#include "app/fitting_label.h"
#include "app/proxy_dialog.h"
#include "window_test_support.h"
#include "xmlrpc/rpc_struct.h"

using namespace td;
using td::test::recordOf;
using td::test::WindowUnderTest;

namespace {

// What of the window's visible controls does not show whole; empty when nothing is cut.
QStringList clippedIn(QWidget* window) {
  // Goes through every descendant the window would show and applies one measure per kind, checked
  // in this order: fitting label, other label, push button, then other buttons, group boxes and
  // line edits; list rows are checked afterwards for any widget. Each entry names the class and
  // object name, with sizes where that helps find the cut.
  QStringList clipped;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    // isVisibleTo asks whether the widget would show if the window did, so controls under a hidden
    // parent are skipped while the rest count.
    if (!widget->isVisibleTo(window)) continue;
    const QString name =
        widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName();
    if (auto* fitting = qobject_cast<FittingLabel*>(widget)) {
      // Measured with fittedFont() rather than the widget's fontMetrics(), in both width and
      // height.
      const QFont fitted = fitting->fittedFont();
      if (QFontMetrics(fitted).horizontalAdvance(fitting->text()) >
              fitting->contentsRect().width() ||
          QFontMetrics(fitted).height() > fitting->contentsRect().height()) {
        clipped << name + QStringLiteral(" ") + fitting->text();
      }
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      // A wrapping label may break its text over lines, so a one-line bounding box would call it
      // cut when it is not.
      if (label->text().isEmpty() || label->wordWrap()) continue;
      // TextShowMnemonic keeps the '&' that marks the shortcut letter out of the measured width.
      const QSize text =
          label->fontMetrics().boundingRect(QRect(), Qt::TextShowMnemonic, label->text()).size();
      const QRect room = label->contentsRect();
      if (text.width() > room.width() || text.height() > room.height()) {
        clipped << name + QStringLiteral(" ") + label->text() +
                       QStringLiteral(" %1x%2 in %3x%4")
                           .arg(text.width())
                           .arg(text.height())
                           .arg(room.width())
                           .arg(room.height());
      }
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      // A push button may be narrower than the style's smallest, as long as its caption and
      // picture fit.
      const QFontMetrics metrics = button->fontMetrics();
      // For example, a 60-pixel caption beside a 16-pixel-wide icon needs 60 + 16 + 4 + 8 = 88
      // pixels; a button with no icon needs only the caption plus 8.
      const int needed = metrics.horizontalAdvance(QString(button->text()).remove('&')) +
                         (button->icon().isNull() ? 0 : button->iconSize().width() + 4) + 8;
      // Height must hold the taller of one text line and the icon.
      const int tall =
          std::max(metrics.height(), button->icon().isNull() ? 0 : button->iconSize().height());
      if (needed > button->width() || tall > button->height()) clipped << name;
    } else if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QGroupBox*>(widget) ||
               qobject_cast<QLineEdit*>(widget)) {
      // These kinds are held to the style's own smallest size.
      const QSize needed = widget->minimumSizeHint();
      if (needed.width() > widget->width() || needed.height() > widget->height()) {
        clipped << name + QStringLiteral(" %1x%2 < %3x%4")
                              .arg(widget->width())
                              .arg(widget->height())
                              .arg(needed.width())
                              .arg(needed.height());
      }
    }
    // Not part of the chain above, so it runs for every widget whatever branch matched.
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
      const QRect view = list->viewport()->rect();
      for (int row = 0; row < list->count(); ++row) {
        const QRect cell = list->visualItemRect(list->item(row));
        // A row counts as cut if reaching it would need scrolling, or if it is shorter than one
        // line of the list's font.
        if (!view.contains(cell) || cell.height() < list->fontMetrics().height()) {
          clipped << name + QStringLiteral(" row %1").arg(row);
        }
      }
    }
  }
  return clipped;
}

// The highest contrast any pixel of the area has with the background: what the eye meets
// at the sign's core, whatever its edges are smoothed with.
double strongestContrast(const QImage& image, const QRect& area, const QColor& background) {
  // 1.0 is the ratio a colour has with itself under WCAG's formula, so an empty area yields 1.0
  // and fails any real threshold.
  double strongest = 1.0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      strongest = std::max(strongest, contrastRatio(image.pixelColor(x, y), background));
    }
  }
  return strongest;
}

QPalette paletteOf(const QColor& text, const QColor& background) {
  QPalette palette(text, background, background.lighter(), background.darker(), background, text,
                   text, background, background);
  // Set separately so button captions take the text colour too.
  palette.setColor(QPalette::ButtonText, text);
  return palette;
}

}  // namespace

class WindowAppearanceTest : public QObject {
  Q_OBJECT

 private slots:
  void nothingIsCutWithASixteenPointDesktopFont() {
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSize(16);
    QApplication::setFont(large);
    // The guard puts the old font back even when a QVERIFY returns early, so later slots in the
    // same process start from it.
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });

    WindowUnderTest under(test::closedPort());
    TForm1& window = *under.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, test::kHangGuardMs));
    // The longest counts there are, and every row ticked.
    window.display().showRecord(*recordOf(std::numeric_limits<std::int32_t>::min(), 5, "-1"));
    // Lets the new record's layout settle before anything is measured.
    QCoreApplication::processEvents();
    // 587 is the width the offline test expects at the default font.
    QVERIFY(window.width() > 587);  // the window grew with the font
    // Joined into one string so a failure prints every cut control at once.
    QCOMPARE(clippedIn(&window).join(QLatin1Char('|')), QString());
    for (FittingLabel* label : window.findChildren<FittingLabel*>()) {
      QVERIFY(QFontInfo(label->fittedFont()).pixelSize() >=
              QFontInfo(label->smallestFont()).pixelSize());
    }

    // Each dialog is shown and exposed first, since clippedIn compares against laid-out sizes.
    TProxyDlg proxy(&window);
    proxy.show();
    QVERIFY(QTest::qWaitForWindowExposed(&proxy, test::kHangGuardMs));
    QCOMPARE(clippedIn(&proxy), QStringList());
    TVersionAwareAbout about(&window, QStringLiteral(TD_APP_EXECUTABLE));
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about, test::kHangGuardMs));
    QCOMPARE(clippedIn(&about), QStringList());
    TInternetCheck check(&window);
    // The verdict is set before showing, so the unavailable message is what gets measured.
    check.showVerdict(false);
    check.show();
    QVERIFY(QTest::qWaitForWindowExposed(&check, test::kHangGuardMs));
    QCOMPARE(clippedIn(&check), QStringList());
  }

  void ticksArrowAndVerdictStandOutInEveryPalette_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<QPalette>("palette");
    // An empty style keeps the current one; the default-constructed palette is replaced below.
    QTest::newRow("default") << QString() << QPalette();
    QPalette dark = paletteOf(QColor(0xee, 0xee, 0xee), QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    QTest::newRow("dark") << QString() << dark;
    QTest::newRow("Fusion, black on white")
        << QStringLiteral("Fusion") << paletteOf(Qt::black, Qt::white);
    QTest::newRow("Fusion, white on black")
        << QStringLiteral("Fusion") << paletteOf(Qt::white, Qt::black);
  }

  void ticksArrowAndVerdictStandOutInEveryPalette() {
    QFETCH(QString, style);
    QFETCH(QPalette, palette);
    const QString styleBefore = QApplication::style()->name();
    if (!style.isEmpty()) QApplication::setStyle(QStyleFactory::create(style));
    const QPalette chosen =
        palette.resolveMask() == 0 ? QApplication::style()->standardPalette() : palette;
    QApplication::setPalette(chosen);
    // Rows run one after another in the same application, so without this a later row would
    // inherit the previous style and palette.
    const auto restore = qScopeGuard([&] {
      QApplication::setStyle(QStyleFactory::create(styleBefore));
      QApplication::setPalette(QApplication::style()->standardPalette());
    });

    WindowUnderTest under(test::closedPort());
    TForm1& window = *under.window;
    window.presetKeyNumber(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, test::kHangGuardMs));
    window.display().showRecord(*recordOf(7, 5, "1"));
    QCoreApplication::processEvents();

    // The text of the palette itself, where the window shows text.
    for (const auto& [text, background] : {std::pair{QPalette::WindowText, QPalette::Window},
                                           {QPalette::Text, QPalette::Base},
                                           {QPalette::ButtonText, QPalette::Button}}) {
      QVERIFY(contrastRatio(window.palette().color(text), window.palette().color(background)) >=
              kTextContrast);
    }

    // The tick of row 0, as drawn.
    QListWidget* list = window.TryoutListView();
    const QImage rows = list->viewport()->grab().toImage();
    const QRect cell = list->visualItemRect(list->item(0));
    // The tick lies in the first iconSize().width() + 8 pixels of the row, the same offset the
    // offline test uses to find where the caption starts.
    const QRect tickArea(cell.topLeft(), QSize(list->iconSize().width() + 8, cell.height()));
    QVERIFY2(strongestContrast(rows, tickArea, list->palette().color(QPalette::Base)) >=
                 kGraphicContrast,
             "tick");

    // Download's arrow on its enabled button (a switched-off control is exempt).
    QPushButton* download = window.DownloadButton();
    const QImage arrow = download->icon().pixmap(download->iconSize()).toImage();
    // Passes either on contrast or because the button is off; the next check holds the arrow
    // colour to the threshold in both cases.
    QVERIFY2(strongestContrast(arrow.convertToFormat(QImage::Format_RGB32), arrow.rect(),
                               download->palette().color(QPalette::Button)) >= kGraphicContrast ||
                 !download->isEnabled(),
             "arrow");
    QVERIFY(contrastRatio(downloadArrowColour(download->palette().color(QPalette::Button)),
                          download->palette().color(QPalette::Button)) >= kGraphicContrast);

    // The check window's red verdict, as drawn.
    TInternetCheck check(&window);
    check.showVerdict(false);
    check.show();
    QVERIFY(QTest::qWaitForWindowExposed(&check, test::kHangGuardMs));
    QLabel* message = check.MsgLabel();
    // The label is grabbed as drawn and compared with the check window's Window colour, not the
    // label's own background role.
    QVERIFY2(strongestContrast(message->grab().toImage(), message->rect(),
                               check.palette().color(QPalette::Window)) >= kTextContrast,
             "verdict");
  }

  void picturesAreDrawnAtThePixelDensityShown() {
    // Drawn anew at twice the density, not a 32-pixel picture blown up: the doubled
    // picture has edges the blown-up one cannot have.
    const QIcon glyph = downloadGlyph();
    // Asks for 32 logical pixels at ratio 2, giving 64 by 64 device pixels.
    const QPixmap sharp = glyph.pixmap(QSize(32, 32), 2.0);
    QCOMPARE(sharp.size(), QSize(64, 64));
    // scaled() without a transformation mode repeats pixels, so every 2 by 2 block of the blown-up
    // image is one colour; the format is matched because QImage comparison also compares formats.
    const QImage blownUp = glyph.pixmap(QSize(32, 32), 1.0).toImage().scaled(64, 64);
    QVERIFY(sharp.toImage().convertToFormat(blownUp.format()) != blownUp);

    QImage ticks[2];
    for (const int density : {1, 2}) {
      // Because of the device pixel ratio, the painter works in 16 by 16 logical coordinates at
      // both densities, so paintCheckMark gets the same rectangle but twice the pixels at density
      // 2.
      QImage image(QSize(16, 16) * density, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(density);
      image.fill(Qt::white);
      QPainter painter(&image);
      paintCheckMark(painter, QRect(2, 2, 12, 12), Qt::white);
      painter.end();
      ticks[density - 1] = image;
    }
    // Scaled to 32 by 32 with ratio 2 so it matches ticks[1] in size and ratio, leaving only the
    // drawing to differ.
    QImage blownUpTick = ticks[0].scaled(32, 32);
    blownUpTick.setDevicePixelRatio(2);
    QVERIFY(ticks[1] != blownUpTick);
  }
};

// Builds the application, then runs each private slot in turn, with a _data slot run before the
// test it feeds.
QTEST_MAIN(WindowAppearanceTest)
#include "window_appearance_test.moc"
