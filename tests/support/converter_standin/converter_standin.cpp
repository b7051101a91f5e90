#include "converter_standin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <random>
#include <stdexcept>
#include <string>

namespace converter_standin {

namespace {

constexpr std::size_t kFrameLength = 26;
constexpr auto kPieceGap = std::chrono::milliseconds(30);

sockaddr_in SocketAddress(const std::string& address) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kConverterPort);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

void SendAll(int fd, const std::uint8_t* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

// 127.A.B. for the whole process, A.B drawn once: every test's stand-in binds the library's
// fixed port, so two runs on one machine (two build folders, say) must not share addresses.
// A is never 0, so 127.0.0.1, the library's default, is never taken.
const std::string& AddressPrefix() {
    static const std::string prefix = [] {
        std::random_device device;
        std::uniform_int_distribution<int> a(1, 254);
        std::uniform_int_distribution<int> b(0, 255);
        return "127." + std::to_string(a(device)) + "." + std::to_string(b(device)) + ".";
    }();
    return prefix;
}

}  // namespace

ConverterStandIn::ConverterStandIn(int n) : address_(AddressPrefix() + std::to_string(n)) {
    if (n < 2 || n > 254) {
        throw std::invalid_argument("127.A.B.N with N from 2 to 254");
    }
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { Run(); });
}

ConverterStandIn::~ConverterStandIn() {
    OnServer([this] {
        EndConnections(false);
        CloseListener();
        stopping_ = true;
    });
    thread_.join();
    close(wakeFd_);
}

void ConverterStandIn::OnServer(const std::function<void()>& fn) {
    if (std::this_thread::get_id() == thread_.get_id()) {
        fn();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard lock(mutex_);
        calls_.push_back([&] {
            fn();
            done.set_value();
        });
    }
    eventfd_write(wakeFd_, 1);
    finished.wait();
}

bool ConverterStandIn::Listen() {
    bool ok = false;
    OnServer([&] {
        CloseListener();
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        const sockaddr_in a = SocketAddress(address_);
        ok = bind(listener_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
             listen(listener_, 8) == 0;
        if (!ok) {
            CloseListener();
        }
    });
    return ok;
}

bool ConverterStandIn::HoldConnects() {
    bool ok = false;
    OnServer([&] {
        CloseListener();
        // A backlog of 0 queues one connection; with it taken by a filler that is never
        // accepted, the system drops every further connect request unanswered.
        const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(held, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        const sockaddr_in a = SocketAddress(address_);
        ok = bind(held, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
             listen(held, 0) == 0;
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ok = ok && connect(filler, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        fillers_.push_back(filler);
        // Kept as the listener, so that StopListening and Listen end the hold; never polled.
        listener_ = held;
    });
    return ok;
}

void ConverterStandIn::StopListening() {
    OnServer([this] { CloseListener(); });
}

void ConverterStandIn::CloseListener() {
    if (listener_ >= 0) {
        close(listener_);
        listener_ = -1;
    }
    for (const int filler : fillers_) {
        close(filler);
    }
    fillers_.clear();
}

void ConverterStandIn::AnswerWith(Reply reply, std::vector<std::size_t> pieces) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
    pieces_ = std::move(pieces);
}

void ConverterStandIn::EndConnections(bool reset) {
    OnServer([&] {
        for (const Client& client : clients_) {
            if (reset) {
                const linger hard{1, 0};
                setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
            close(client.fd);
        }
        clients_.clear();
    });
}

void ConverterStandIn::Run() {
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({wakeFd_, POLLIN, 0});
        const bool accepting = listener_ >= 0 && fillers_.empty();
        if (accepting) {
            fds.push_back({listener_, POLLIN, 0});
        }
        const std::size_t firstClient = fds.size();
        for (const Client& client : clients_) {
            fds.push_back({client.fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            eventfd_t value = 0;
            eventfd_read(wakeFd_, &value);
            std::vector<std::function<void()>> calls;
            {
                std::lock_guard lock(mutex_);
                calls.swap(calls_);
            }
            for (auto& call : calls) {
                call();
            }
            if (stopping_) {
                return;
            }
            continue;  // the sets of sockets may have changed
        }
        // Only the clients polled here: one accepted below joins the next poll.
        const std::size_t polled = clients_.size();
        if (accepting && fds[1].revents != 0) {
            AcceptOne();
        }
        // Served from the back, so removing one keeps the indices of the others.
        for (std::size_t i = polled; i-- > 0;) {
            if (fds[firstClient + i].revents != 0 && !Serve(clients_[i])) {
                clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

void ConverterStandIn::AcceptOne() {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    clients_.push_back({fd, {}});
    std::lock_guard lock(mutex_);
    ++connections_;
    changed_.notify_all();
}

bool ConverterStandIn::Serve(Client& client) {
    std::uint8_t buffer[1024];
    const ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        close(client.fd);
        std::lock_guard lock(mutex_);
        ++ends_;
        changed_.notify_all();
        return false;
    }
    client.pending.insert(client.pending.end(), buffer, buffer + n);
    while (client.pending.size() >= kFrameLength) {
        const Bytes frame(client.pending.begin(), client.pending.begin() + kFrameLength);
        client.pending.erase(client.pending.begin(), client.pending.begin() + kFrameLength);
        Bytes answer;
        std::vector<std::size_t> pieces;
        {
            std::lock_guard lock(mutex_);
            frames_.push_back(frame);
            changed_.notify_all();
            if (reply_) {
                answer = reply_(frame);
            }
            pieces = pieces_;
        }
        std::size_t sent = 0;
        for (const std::size_t piece : pieces) {
            if (sent + piece >= answer.size()) {
                break;
            }
            SendAll(client.fd, answer.data() + sent, piece);
            sent += piece;
            std::this_thread::sleep_for(kPieceGap);
        }
        SendAll(client.fd, answer.data() + sent, answer.size() - sent);
    }
    return true;
}

std::size_t ConverterStandIn::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::vector<Bytes> ConverterStandIn::Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::size_t ConverterStandIn::EndsSeen() const {
    std::lock_guard lock(mutex_);
    return ends_;
}

template <class Pred>
bool ConverterStandIn::WaitFor(std::chrono::milliseconds timeout, Pred pred) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, pred);
}

bool ConverterStandIn::WaitForConnections(std::size_t count,
                                          std::chrono::milliseconds timeout) const {
    return WaitFor(timeout, [&] { return connections_ >= count; });
}

bool ConverterStandIn::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    return WaitFor(timeout, [&] { return frames_.size() >= count; });
}

bool ConverterStandIn::WaitForEnds(std::size_t count, std::chrono::milliseconds timeout) const {
    return WaitFor(timeout, [&] { return ends_ >= count; });
}

}  // namespace converter_standin
