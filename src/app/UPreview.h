// The 3D preview: the avatar the export would write, drawn by the renderer in a window of its
// own, with a ground grid (1 m squares) and a marker where the eyes will be.
//
// TPreviewWidget draws; drag to orbit, the wheel to zoom, F, B, L and R (or the buttons of
// TPreviewWindow, which take the keyboard's focus too) for the front and back views and the
// three-quarter views from the front left and right, each from its own distance (undoing the
// zoom). The main window gives it a new
// scene when the pictures or the options change, and only a new marker when the slider moves,
// which redraws without uploading anything. The avatar blinks every few seconds; a button a
// slot that has one (or its key held down: M for the mouth, digits for the others) holds that
// expression, and the eyes look at the mouse (the look-left picture while it is at the avatar's
// left, and so on). A pose uploads only the positions of what it moves.
#pragma once

#include <QLabel>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

#include "export/UExpressions.h"
#include "render/URenderer.h"

namespace slabling {

class TPreviewWidget : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit TPreviewWidget(QWidget* parent = nullptr);
  ~TPreviewWidget() override;

  void SetScene(TScene scene);
  void SetMarker(const std::array<double, 3>& at);
  // Poses the avatar (expressions the scene lacks are left out); kept for the next scenes.
  void SetExpressions(const TExpressionWeights& weights);
  const TExpressionWeights& Expressions() const { return FWeights; }
  // Whether the scene has an expression that moves something.
  bool CanShow(const std::string& expression) const;
  void SetView(TCamera::TView view);
  const TCamera& Camera() const { return FCamera; }
  const std::array<double, 3>& Marker() const { return FOverlay.MarkerAt; }
  // The glance (VRM 1.0's name: "lookLeft", ...) toward a point `left` to the avatar's own left
  // (negative: its right) and `up` above its eyes: along the axis it is farther on, once it is
  // more than `still` away; empty within.
  static std::string GazeToward(double left, double up, double still);
  // Where the eyes (the viewpoint marker) are seen in the widget, in its pixels.
  QPointF EyesOnScreen() const;
  // The avatar looks at the mouse at `mouse` (widget pixels), as an app's look-at would: the
  // mouse to its left (seen from the front, the screen's right) shows lookLeft; nothing: ahead.
  void LookAt(std::optional<QPointF> mouse);
  // Why nothing can be drawn (no OpenGL, a model the renderer refuses); empty when all is well.
  const QString& Problem() const { return FProblem; }
  void SetProblem(const QString& problem);

 signals:
  // A new scene was given: what it can show may have changed.
  void SceneChanged();

 protected:
  void initializeGL() override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::unique_ptr<TRenderer> FRenderer;
  std::optional<TScene> FPending;  // a scene not yet uploaded
  TScene FPosable;                 // the scene's items, without its pictures, for posing
  std::vector<std::size_t> FMoved;  // the items posed since the last upload
  TExpressionWeights FWeights;
  void Pose();
  double FFacing = 1;
  bool FHasScene = false;
  TCamera FCamera;
  TOverlay FOverlay;
  QPoint FLast;
  QString FProblem;
};

class TPreviewWindow : public QWidget {
  Q_OBJECT

 public:
  explicit TPreviewWindow(QWidget* parent = nullptr);
  TPreviewWidget* View;
  QLabel* lblProblem;
  // The button of an expression slot that the preview shows while it is held down (the mouth
  // open, a feeling), enabled while the avatar has that expression; null for a slot it shows on
  // its own (a blink every kBlinkEvery) or as the mouse moves (a glance).
  QPushButton* HoldButton(TExpressionPicture which) const { return FHoldButtons[std::size_t(which)]; }
  // The key that holds a slot's expression as its button does: M for the mouth, 1 to 9 for the
  // other slots with a button, in their order (0 for none).
  static int HoldKey(TExpressionPicture which);
  // Whether a slot's expression is a glance that follows the mouse (lookLeft, ...).
  static bool IsGaze(TExpressionPicture which);
  // The blink: every few seconds the eyes close for a moment, when the avatar can blink.
  QTimer BlinkTimer;
  static constexpr int kBlinkEvery = 4000, kBlinkFor = 150;  // milliseconds
  std::array<QPushButton*, kExpressionSlotCount> FHoldButtons{};

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void SetExpression(const std::string& name, bool on);
  // The hold key's slot, when `event` is one.
  std::optional<TExpressionPicture> HeldBy(const QKeyEvent* event) const;
};

}  // namespace slabling
