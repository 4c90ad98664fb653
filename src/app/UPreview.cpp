#include "UPreview.h"

#include "UMessages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace slabling {

namespace {

// The glances that follow the mouse: the way each looks, to the avatar's own left and up.
struct TGaze {
  const char* Preset;
  int Left, Up;
};
constexpr TGaze kGazes[] = {{"lookLeft", 1, 0}, {"lookRight", -1, 0}, {"lookUp", 0, 1}, {"lookDown", 0, -1}};

// A button's caption with its key as its mnemonic: on that letter of the caption where it is
// written in letters ("Open the &mouth"), before it for a digit ("&1 Happy"), else after it in
// brackets, as Japanese captions have them ("口を開ける(&M)").
QString WithKey(const QString& caption, int key) {
  const QString name = QKeySequence(key).toString();
  const bool inLetters =
      std::any_of(caption.begin(), caption.end(), [](QChar c) { return c.unicode() < 0x80 && c.isLetter(); }) &&
      std::none_of(caption.begin(), caption.end(), [](QChar c) { return c.unicode() >= 0x3000; });
  if (inLetters && name.size() == 1 && name[0].isLetter()) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < caption.size() && at < 0; ++i)
      if (caption[i].toUpper() == name[0] && (i == 0 || !caption[i - 1].isLetter())) at = i;
    if (at < 0) at = caption.indexOf(name, 0, Qt::CaseInsensitive);
    if (at >= 0) return caption.left(at) + '&' + caption.mid(at);
  }
  if (inLetters && name.size() == 1 && name[0].isDigit()) return '&' + name + ' ' + caption;
  return caption + (inLetters ? " (&" : "(&") + name + ')';
}

}  // namespace

TPreviewWidget::TPreviewWidget(QWidget* parent) : QOpenGLWidget(parent) {
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(24);
  setFormat(format);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);  // the eyes follow the mouse
  setMinimumSize(320, 320);
  FOverlay.Grid = true;
}

TPreviewWidget::~TPreviewWidget() {
  // The renderer's objects belong to this widget's context.
  makeCurrent();
  FRenderer.reset();
  doneCurrent();
}

void TPreviewWidget::SetScene(TScene scene) {
  // The first scene, or one that faces the other way (another format), is seen from its front.
  const bool turn = !FHasScene || scene.Facing != FFacing;
  FHasScene = true;
  FFacing = scene.Facing;
  if (turn) SetView(TCamera::TView::Front);
  FOverlay.Marker = scene.HasViewpoint;
  FOverlay.MarkerAt = scene.Viewpoint;
  FPosable = scene;
  FPosable.Images.clear();
  FPending = std::move(scene);
  Pose();
  emit SceneChanged();
}

bool TPreviewWidget::CanShow(const std::string& expression) const {
  const auto found = FPosable.Expressions.find(expression);
  return found != FPosable.Expressions.end() && !found->second.Binds.empty();
}

void TPreviewWidget::SetExpressions(const TExpressionWeights& weights) {
  FWeights = weights;
  Pose();
}

// Names the scene lacks are filtered out here but stay in FWeights, so a later scene that has them
// is posed at once.
void TPreviewWidget::Pose() {
  TExpressionWeights known;
  for (const auto& [name, weight] : FWeights)
    if (FPosable.Expressions.count(name)) known[name] = weight;
  const std::vector<std::size_t> moved = PoseExpressions(FPosable, known);
  if (FPending) {
    // This scene has not been uploaded yet, so its full upload will carry the posed positions.
    for (std::size_t item : moved) FPending->Items[item].Positions = FPosable.Items[item].Positions;
  } else {
    FMoved.insert(FMoved.end(), moved.begin(), moved.end());
  }
  update();
}

void TPreviewWidget::SetMarker(const std::array<double, 3>& at) {
  FOverlay.MarkerAt = at;
  update();
}

void TPreviewWidget::SetView(TCamera::TView view) {
  // The view from its own distance: a view key also undoes the zoom.
  FCamera = TCamera::For(view, FFacing);
  update();
}

void TPreviewWidget::SetProblem(const QString& problem) {
  FProblem = problem;
  update();
}

void TPreviewWidget::initializeGL() {
  QOpenGLContext* current = context();
  try {
    FRenderer = std::make_unique<TRenderer>([current](const char* name) {
      return reinterpret_cast<void*>(current->getProcAddress(name));
    });
  } catch (const std::exception& e) {
    // FRenderer stays empty after a failure, and paintGL then draws nothing.
    FProblem = QString::fromUtf8(e.what());
  }
}

void TPreviewWidget::paintGL() {
  if (!FRenderer) return;
  try {
    if (FPending) {
      FRenderer->SetScene(*FPending);
      FPending.reset();
      // Indexes left from poses of the previous scene would point at the wrong items of the new
      // one.
      FMoved.clear();
    }
    if (!FMoved.empty()) {
      FRenderer->UpdatePositions(FPosable, FMoved);
      FMoved.clear();
    }
    const qreal ratio = devicePixelRatioF();
    // QOpenGLWidget draws into a framebuffer object of its own, which is bound now.
    FRenderer->Draw(int(width() * ratio), int(height() * ratio), FCamera, FOverlay);
  } catch (const std::exception& e) {
    FProblem = QString::fromUtf8(e.what());
  }
}

void TPreviewWidget::mousePressEvent(QMouseEvent* event) {
  FLast = event->position().toPoint();
}

std::string TPreviewWidget::GazeToward(double left, double up, double still) {
  if (std::hypot(left, up) <= still) return {};
  const bool across = std::abs(left) >= std::abs(up);
  for (const TGaze& gaze : kGazes)
    if (across ? gaze.Left == (left < 0 ? -1 : 1) : gaze.Up == (up < 0 ? -1 : 1)) return gaze.Preset;
  return {};
}

QPointF TPreviewWidget::EyesOnScreen() const {
  const std::array<double, 3>& at = FOverlay.Marker ? FOverlay.MarkerAt : FCamera.Target;
  const TMatrix4 m = FCamera.ViewProjection(double(std::max(width(), 1)) / std::max(height(), 1));
  const double w = m(3, 0) * at[0] + m(3, 1) * at[1] + m(3, 2) * at[2] + m(3, 3);
  if (w <= 1e-9) return {width() / 2.0, height() / 2.0};
  const double x = (m(0, 0) * at[0] + m(0, 1) * at[1] + m(0, 2) * at[2] + m(0, 3)) / w;
  const double y = (m(1, 0) * at[0] + m(1, 1) * at[1] + m(1, 2) * at[2] + m(1, 3)) / w;
  return {(x + 1) / 2 * width(), (1 - y) / 2 * height()};
}

void TPreviewWidget::LookAt(std::optional<QPointF> mouse) {
  std::string toward;
  if (mouse) {
    // The mouse's offset from the eyes on the screen, carried into the scene along the camera's
    // right and up, then measured along the avatar's left (it faces FFacing on Z: its left is
    // +X facing +Z) and up.
    const QPointF away = *mouse - EyesOnScreen();
    const std::array<double, 3> eye = FCamera.Eye();
    std::array<double, 3> forward{FCamera.Target[0] - eye[0], FCamera.Target[1] - eye[1], FCamera.Target[2] - eye[2]};
    const double length = std::max(1e-9, std::hypot(forward[0], forward[1], forward[2]));
    for (double& c : forward) c /= length;
    // right = forward x (0, 1, 0); up = right x forward
    std::array<double, 3> right{-forward[2], 0, forward[0]};
    const double across = std::max(1e-9, std::hypot(right[0], right[2]));
    right[0] /= across;
    right[2] /= across;
    const std::array<double, 3> up{right[1] * forward[2] - right[2] * forward[1],
                                   right[2] * forward[0] - right[0] * forward[2],
                                   right[0] * forward[1] - right[1] * forward[0]};
    const double x = away.x() * right[0] - away.y() * up[0], y = away.x() * right[1] - away.y() * up[1];
    toward = GazeToward(FFacing * x, y, 0.08 * std::min(width(), height()));
  }
  // A glance the avatar has no picture for is no glance.
  if (!toward.empty() && !CanShow(toward)) toward.clear();
  TExpressionWeights weights = FWeights;
  for (const TGaze& gaze : kGazes) weights.erase(gaze.Preset);
  if (!toward.empty()) weights[toward] = 1;
  if (weights != FWeights) SetExpressions(weights);
}

void TPreviewWidget::leaveEvent(QEvent* event) {
  LookAt(std::nullopt);
  QOpenGLWidget::leaveEvent(event);
}

void TPreviewWidget::mouseMoveEvent(QMouseEvent* event) {
  LookAt(event->position());
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint now = event->position().toPoint();
  const QPoint moved = now - FLast;
  FLast = now;
  // Half a turn across the widget; the pitch stops short of straight up and down.
  FCamera.Yaw -= moved.x() * 3.14159265 / std::max(width(), 1);
  FCamera.Pitch = std::clamp(FCamera.Pitch + moved.y() * 3.14159265 / std::max(height(), 1), -1.4, 1.4);
  update();
}

void TPreviewWidget::wheelEvent(QWheelEvent* event) {
  // A wheel notch is 120 units: one forward takes the distance to 0.9 of itself, two to 0.81, one
  // back to 1.11.
  const double steps = event->angleDelta().y() / 120.0;
  FCamera.Distance = std::clamp(FCamera.Distance * std::pow(0.9, steps), 0.5, 20.0);
  update();
}

void TPreviewWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_F: SetView(TCamera::TView::Front); break;
    case Qt::Key_B: SetView(TCamera::TView::Back); break;
    case Qt::Key_L: SetView(TCamera::TView::FrontLeft); break;
    case Qt::Key_R: SetView(TCamera::TView::FrontRight); break;
    default: QOpenGLWidget::keyPressEvent(event);
  }
}

TPreviewWindow::TPreviewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(tr("プレビュー"));
  View = new TPreviewWidget(this);
  lblProblem = new QLabel(this);
  lblProblem->setWordWrap(true);
  lblProblem->hide();
  // The views, whose keys work in the view itself too (and with Alt anywhere in the window).
  auto* buttons = new QHBoxLayout;
  const std::pair<QString, TCamera::TView> views[] = {{tr("正面(&F)"), TCamera::TView::Front},
                                                      {tr("背面(&B)"), TCamera::TView::Back},
                                                      {tr("左斜め(&L)"), TCamera::TView::FrontLeft},
                                                      {tr("右斜め(&R)"), TCamera::TView::FrontRight}};
  for (const auto& [caption, view] : views) {
    auto* button = new QPushButton(caption, this);
    connect(button, &QPushButton::clicked, this, [this, view = view] { View->SetView(view); });
    buttons->addWidget(button);
  }
  // Each expression slot as the preview shows it: held down by its button (a few a row), now
  // and then, or as the mouse moves.
  auto* holds = new QGridLayout;
  constexpr int kHoldsARow = 4;
  std::vector<std::string> periodic;
  for (const TExpressionSlot& slot : kExpressionSlots) {
    const std::string preset = slot.Presets.front();
    if (IsGaze(slot.Which)) continue;
    if (!slot.HoldButton) {
      periodic.push_back(preset);
      continue;
    }
    QString caption = Word(slot.HoldButton);
    if (const int key = HoldKey(slot.Which)) caption = WithKey(caption, key);
    auto* button = new QPushButton(caption, this);
    button->setToolTip(tr("押している間、「%1」を見せます").arg(Word(slot.Label)));
    connect(button, &QPushButton::pressed, this, [this, preset] { SetExpression(preset, true); });
    connect(button, &QPushButton::released, this, [this, preset] { SetExpression(preset, false); });
    const int count = holds->count();
    holds->addWidget(button, count / kHoldsARow, count % kHoldsARow);
    FHoldButtons[std::size_t(slot.Which)] = button;
  }
  const auto enable = [this] {
    for (const TExpressionSlot& slot : kExpressionSlots)
      if (QPushButton* button = HoldButton(slot.Which)) button->setEnabled(View->CanShow(slot.Presets.front()));
  };
  connect(View, &TPreviewWidget::SceneChanged, this, enable);
  enable();
  BlinkTimer.setInterval(kBlinkEvery);
  connect(&BlinkTimer, &QTimer::timeout, this, [this, periodic] {
    for (const std::string& preset : periodic) {
      if (!View->CanShow(preset)) continue;
      SetExpression(preset, true);
      QTimer::singleShot(kBlinkFor, this, [this, preset] { SetExpression(preset, false); });
    }
  });
  BlinkTimer.start();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(View, 1);
  layout->addWidget(lblProblem);
  layout->addLayout(buttons);
  layout->addLayout(holds);
  resize(480, 560);
}

int TPreviewWindow::HoldKey(TExpressionPicture which) {
  if (which == TExpressionPicture::Mouth) return Qt::Key_M;
  int digit = 0;
  for (const TExpressionSlot& slot : kExpressionSlots) {
    if (!slot.HoldButton || slot.Which == TExpressionPicture::Mouth || IsGaze(slot.Which)) continue;
    ++digit;
    if (slot.Which == which) return digit <= 9 ? Qt::Key_0 + digit : 0;
  }
  return 0;
}

bool TPreviewWindow::IsGaze(TExpressionPicture which) {
  return ExpressionSlot(which).Kind == TExpressionKind::Gaze;
}

std::optional<TExpressionPicture> TPreviewWindow::HeldBy(const QKeyEvent* event) const {
  for (const TExpressionSlot& slot : kExpressionSlots)
    if (HoldButton(slot.Which) && HoldKey(slot.Which) == event->key() && event->modifiers() == Qt::NoModifier)
      return slot.Which;
  return std::nullopt;
}

void TPreviewWindow::keyPressEvent(QKeyEvent* event) {
  // Held down, the key holds the expression as the button does (its repeats change nothing).
  if (const auto which = HeldBy(event)) {
    if (!event->isAutoRepeat()) {
      HoldButton(*which)->setDown(true);
      SetExpression(ExpressionSlot(*which).Presets.front(), true);
    }
    return;
  }
  QWidget::keyPressEvent(event);
}

void TPreviewWindow::keyReleaseEvent(QKeyEvent* event) {
  if (const auto which = HeldBy(event)) {
    if (!event->isAutoRepeat()) {
      HoldButton(*which)->setDown(false);
      SetExpression(ExpressionSlot(*which).Presets.front(), false);
    }
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void TPreviewWindow::SetExpression(const std::string& name, bool on) {
  // Starting from the current weights lets a blink and the open mouth overlap without ending each
  // other.
  TExpressionWeights weights = View->Expressions();
  if (on)
    weights[name] = 1;
  else
    weights.erase(name);
  View->SetExpressions(weights);
}

}  // namespace slabling
