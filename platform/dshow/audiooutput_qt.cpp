// Sound through Qt Multimedia. The sink lives on a thread of its own with an event loop, so the
// streaming thread only queues data and never waits for the device or for the GUI thread.
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QByteArray>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include "platform/dshow/audiooutput.h"

namespace {

class QtAudioOutput : public IAudioOutput {
 public:
  QtAudioOutput() {
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("audio-output"));
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    m_thread->start();
  }
  ~QtAudioOutput() override {
    Close();
    QMetaObject::invokeMethod(
        m_context, [this] { delete m_context; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
  }

  bool Open(int sampleRate, int channels) override {
    bool ok = false;
    QMetaObject::invokeMethod(
        m_context,
        [&] {
          QAudioDevice device = QMediaDevices::defaultAudioOutput();
          QAudioFormat format;
          format.setSampleRate(sampleRate);
          format.setChannelCount(channels);
          format.setSampleFormat(QAudioFormat::Int16);
          if (device.isNull() || !device.isFormatSupported(format)) return;
          m_sink = new QAudioSink(device, format);
          m_io = m_sink->start();
          // Half a second of queued sound at most: the renderer feeds at the clock's pace.
          m_maxPending = sampleRate * channels * 2 / 2;
          ok = m_io != nullptr;
        },
        Qt::BlockingQueuedConnection);
    return ok;
  }

  void Write(const BYTE* data, size_t bytes) override {
    QByteArray chunk(reinterpret_cast<const char*>(data), static_cast<qsizetype>(bytes));
    QMetaObject::invokeMethod(m_context, [this, chunk] {
      m_pending.append(chunk);
      if (m_pending.size() > m_maxPending) m_pending.remove(0, m_pending.size() - m_maxPending);
      Pump();
    });
  }

  void Pause(bool paused) override {
    QMetaObject::invokeMethod(m_context, [this, paused] {
      if (!m_sink) return;
      if (paused)
        m_sink->suspend();
      else
        m_sink->resume();
    });
  }

  void Flush() override {
    QMetaObject::invokeMethod(m_context, [this] { m_pending.clear(); });
  }

  void Close() override {
    QMetaObject::invokeMethod(
        m_context,
        [this] {
          if (m_sink) m_sink->stop();
          delete m_sink;
          m_sink = nullptr;
          m_io = nullptr;
          m_pending.clear();
        },
        Qt::BlockingQueuedConnection);
  }

  void SetVolume(double linear) override {
    QMetaObject::invokeMethod(m_context, [this, linear] {
      if (m_sink) m_sink->setVolume(linear);
    });
  }

 private:
  // Runs on the output thread: hands the device what it takes, retries the rest shortly.
  void Pump() {
    if (!m_io) return;
    while (!m_pending.isEmpty()) {
      qint64 n = m_io->write(m_pending);
      if (n <= 0) break;
      m_pending.remove(0, n);
    }
    if (!m_pending.isEmpty() && !m_retryQueued) {
      m_retryQueued = true;
      QTimer::singleShot(10, m_context, [this] {
        m_retryQueued = false;
        Pump();
      });
    }
  }

  QThread* m_thread = nullptr;
  QObject* m_context = nullptr;
  QAudioSink* m_sink = nullptr;
  QIODevice* m_io = nullptr;
  QByteArray m_pending;
  qsizetype m_maxPending = 0;
  bool m_retryQueued = false;
};

}  // namespace

std::unique_ptr<IAudioOutput> CreateAudioOutput() {
  // Qt's device layer needs the application object; tools and tests without one stay silent.
  if (!QCoreApplication::instance()) return CreateSilentAudioOutput();
  return std::make_unique<QtAudioOutput>();
}
