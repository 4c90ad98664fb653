// The 3D preview: the avatar the export would write, drawn by the renderer in a window of its
// own, with a ground grid (1 m squares) and a marker where the eyes will be.
//
// TPreviewWidget draws; drag to orbit, the wheel to zoom, F, B, L and R (or the buttons of
// TPreviewWindow, which take the keyboard's focus too) for the front and back views and the
// three-quarter views from the front left and right, each from its own distance (undoing the
// zoom). The main window gives it a new
// scene when the pictures or the options change, and only a new marker when the slider moves,
// which redraws without uploading anything. The avatar blinks every few seconds, and a button
// (or its key, M, held down) holds its mouth open; a pose uploads only the positions of what it
// moves.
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
  // Why nothing can be drawn (no OpenGL, a model the renderer refuses); empty when all is well.
  const QString& Problem() const { return FProblem; }
  void SetProblem(const QString& problem);

 protected:
  void initializeGL() override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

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
  // open); null for a slot it shows on its own (a blink every kBlinkEvery).
  QPushButton* HoldButton(TExpressionPicture which) const { return FHoldButtons[std::size_t(which)]; }
  // The key that holds a slot's expression as its button does (0 for none).
  static int HoldKey(TExpressionPicture which);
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
