#include "Connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>

namespace sqlstandin {

namespace {
constexpr int kDrainMilliseconds = 2000;
}

Connection::Connection(Fd socket, ServerContext& context) : socket_(std::move(socket)), session_(context) {}

Connection::~Connection() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (executor_.joinable()) executor_.join();
}

void Connection::cut() { ::shutdown(socket_.get(), SHUT_RDWR); }

bool Connection::send(const std::string& payload) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    std::string packets = tds::framePackets(tds::kTabularResult, payload, packetSize_.load(),
                                            static_cast<uint16_t>(spid_.load()), packetId_);
    size_t sent = 0;
    while (sent < packets.size()) {
        ssize_t n = ::send(socket_.get(), packets.data() + sent, packets.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void Connection::closeAfterReply() {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    // Half-close: the client still reads what was sent, then sees the end of the stream.
    ::shutdown(socket_.get(), SHUT_WR);
}

void Connection::acknowledgeAttention() {
    std::string ack;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ack = attentionAck_;
    }
    send(ack);
}

void Connection::executorLoop() {
    for (;;) {
        tds::Message m;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            m = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
        }
        Session::Reply reply = session_.handle(m);
        if (session_.spid() > 0 && spid_.load() == 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            attentionAck_ = session_.attentionAck();
            packetSize_ = session_.packetSize();
            spid_ = session_.spid();
        }
        bool cancelled;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled = attentionPending_;
            attentionPending_ = false;
            busy_ = false;
        }
        // A cancelled request's results are dropped whole (the engine hands them over at once),
        // so the acknowledgement is the only message the client reads.
        if (!cancelled && !reply.payload.empty()) send(reply.payload);
        if (cancelled) acknowledgeAttention();
        if (reply.close) {
            closeAfterReply();
            return;
        }
    }
}

void Connection::run() {
    executor_ = std::thread([this] { executorLoop(); });
    tds::MessageAssembler assembler;
    char buffer[16384];
    auto drainDeadline = std::chrono::steady_clock::time_point::max();
    for (;;) {
        bool closing;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing = closing_;
        }
        if (closing) {
            if (drainDeadline == std::chrono::steady_clock::time_point::max())
                drainDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMilliseconds);
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(drainDeadline -
                                                                              std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{socket_.get(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        }
        ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (closing) continue;  // what a client sends after its connection ended is discarded
        assembler.feed(buffer, static_cast<size_t>(n));
        tds::Message m;
        tds::MessageAssembler::Result r;
        bool broken = false;
        while ((r = assembler.next(m)) == tds::MessageAssembler::Result::Ready) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (m.type == tds::kAttention) {
                if (spid_.load() == 0) {
                    broken = true;
                    break;
                }
                // A request not yet started is withdrawn; a running one is acknowledged when it ends.
                queue_.clear();
                if (busy_) {
                    attentionPending_ = true;
                } else {
                    lock.unlock();
                    acknowledgeAttention();
                }
                continue;
            }
            queue_.push_back(std::move(m));
            lock.unlock();
            wake_.notify_one();
        }
        if (broken || r == tds::MessageAssembler::Result::Broken) break;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    ::shutdown(socket_.get(), SHUT_RDWR);
    if (executor_.joinable()) executor_.join();
    session_.end();
}

}  // namespace sqlstandin
