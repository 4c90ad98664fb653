#include "UPreview.h"

#include "UMessages.h"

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

TPreviewWidget::TPreviewWidget(QWidget* parent) : QOpenGLWidget(parent) {
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(24);
  setFormat(format);
  setFocusPolicy(Qt::StrongFocus);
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
}

bool TPreviewWidget::CanShow(const std::string& expression) const {
  const auto found = FPosable.Expressions.find(expression);
  return found != FPosable.Expressions.end() && !found->second.Binds.empty();
}

void TPreviewWidget::SetExpressions(const TExpressionWeights& weights) {
  FWeights = weights;
  Pose();
}

void TPreviewWidget::Pose() {
  TExpressionWeights known;
  for (const auto& [name, weight] : FWeights)
    if (FPosable.Expressions.count(name)) known[name] = weight;
  const std::vector<std::size_t> moved = PoseExpressions(FPosable, known);
  if (FPending) {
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
    FProblem = QString::fromUtf8(e.what());
  }
}

void TPreviewWidget::paintGL() {
  if (!FRenderer) return;
  try {
    if (FPending) {
      FRenderer->SetScene(*FPending);
      FPending.reset();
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

void TPreviewWidget::mouseMoveEvent(QMouseEvent* event) {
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
  auto* buttons = new QHBoxLayout;
  const std::pair<QString, TCamera::TView> views[] = {{tr("正面 (F)"), TCamera::TView::Front},
                                                      {tr("背面 (B)"), TCamera::TView::Back},
                                                      {tr("左斜め (L)"), TCamera::TView::FrontLeft},
                                                      {tr("右斜め (R)"), TCamera::TView::FrontRight}};
  for (const auto& [caption, view] : views) {
    auto* button = new QPushButton(caption, this);
    connect(button, &QPushButton::clicked, this, [this, view = view] { View->SetView(view); });
    buttons->addWidget(button);
  }
  // Each expression slot as the preview shows it: held down by its button, or now and then.
  std::vector<std::string> periodic;
  for (const TExpressionSlot& slot : kExpressionSlots) {
    const std::string preset = slot.Presets.front();
    if (!slot.HoldButton) {
      periodic.push_back(preset);
      continue;
    }
    QString caption = Word(slot.HoldButton);
    if (const int key = HoldKey(slot.Which)) caption += QString(" (%1)").arg(QKeySequence(key).toString());
    auto* button = new QPushButton(caption, this);
    button->setToolTip(tr("押している間、「%1」を見せます").arg(Word(slot.Label)));
    connect(button, &QPushButton::pressed, this, [this, preset] { SetExpression(preset, true); });
    connect(button, &QPushButton::released, this, [this, preset] { SetExpression(preset, false); });
    buttons->addWidget(button);
    FHoldButtons[std::size_t(slot.Which)] = button;
  }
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
  resize(480, 560);
}

int TPreviewWindow::HoldKey(TExpressionPicture which) {
  return which == TExpressionPicture::Mouth ? Qt::Key_M : 0;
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
  TExpressionWeights weights = View->Expressions();
  if (on)
    weights[name] = 1;
  else
    weights.erase(name);
  View->SetExpressions(weights);
}

}  // namespace slabling
