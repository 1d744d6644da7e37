#pragma once
// A named pipe for a test that must not hang on it. Opening it for reading waits for a
// writer: if the code under test does that, a writer opens and closes the pipe after a few
// seconds, the read ends empty and the test fails instead of hanging (sbloccata() tells).

#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class PipeConGuardia
{
public:
    explicit PipeConGuardia(const QString &percorso)
        : m_percorso(QFile::encodeName(percorso))
    {
        m_creata = ::mkfifo(m_percorso.constData(), 0600) == 0;
        if (!m_creata)
            return;
        m_guardia = std::thread([this] {
            std::unique_lock<std::mutex> l(m_mutex);
            if (m_cv.wait_for(l, std::chrono::seconds(10), [this] { return m_fine; }))
                return;
            // Nobody waiting: the open fails at once (ENXIO) and nothing happens.
            const int fd = ::open(m_percorso.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                m_sbloccata = true;
                ::close(fd);
            }
        });
    }
    ~PipeConGuardia()
    {
        if (!m_creata)
            return;
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_fine = true;
        }
        m_cv.notify_all();
        m_guardia.join();
    }
    PipeConGuardia(const PipeConGuardia &) = delete;
    PipeConGuardia &operator=(const PipeConGuardia &) = delete;

    bool creata() const { return m_creata; }
    // True when someone was waiting on the pipe and the guard had to free them.
    bool sbloccata() const { return m_sbloccata; }

private:
    QByteArray m_percorso;
    bool m_creata = false;
    std::atomic<bool> m_sbloccata{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_fine = false;
    std::thread m_guardia;
};
