#include "converter_standin.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace converter_standin {

namespace {

constexpr std::size_t kFrameLength = 26;
constexpr int kBacklog = 8;
// Draws of an address before giving up; each finds one taken only by a rare chance.
constexpr int kAddressDraws = 100;
// The pause between the pieces of one answer. It holds up the whole server thread, including other
// clients and posted calls.
constexpr auto kPieceGap = std::chrono::milliseconds(30);

// The address is always a dotted quad built by the constructor, so the result of inet_pton is not
// checked.
sockaddr_in SocketAddress(const std::string& address) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kConverterPort);
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

// Stops silently on an error or a zero-byte send. MSG_NOSIGNAL makes a closed peer give EPIPE
// instead of raising SIGPIPE.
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

}  // namespace

ConverterStandIn::ConverterStandIn() {
    // Bound without SO_REUSEADDR, so that every other bind to the address fails, also that of
    // a stand-in in another process that drew the same one; a connect meets a refusal until
    // Listen. Reuse is switched on afterwards, for listening again beside the accepted
    // connections and those in TIME_WAIT.
    std::random_device seed;
    // Seeded from random_device, so separate processes draw different sequences.
    std::mt19937 draw(seed());
    // 127.0.0.0/24 left out: 127.0.0.1 is the link's default, and services on the machine
    // listen on fixed addresses there.
    std::uniform_int_distribution<int> second(1, 255);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> last(1, 254);
    // The second octet is 1 to 255, so 127.0.x.x is never drawn, and the last is 1 to 254. Only
    // EADDRINUSE leads to another draw; any other bind error throws.
    for (int attempt = 0; attempt < kAddressDraws && own_ < 0; ++attempt) {
        const std::string address = "127." + std::to_string(second(draw)) + "." +
                                    std::to_string(byte(draw)) + "." + std::to_string(last(draw));
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            throw std::system_error(errno, std::generic_category(), "socket");
        }
        const sockaddr_in a = SocketAddress(address);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            const int error = errno;
            close(fd);
            if (error == EADDRINUSE) {
                continue;
            }
            throw std::system_error(error, std::generic_category(), "bind " + address);
        }
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        own_ = fd;
        address_ = address;
    }
    if (own_ < 0) {
        throw std::runtime_error("no free address in 127.0.0.0/8 for port 4196");
    }
    // The eventfd wakes the poll for posted calls. The thread starts last, once own_ and wakeFd_
    // exist.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { Run(); });
}

ConverterStandIn::~ConverterStandIn() {
    // Run returns after the batch that sets stopping_. The join therefore comes before the
    // descriptors it polls are closed.
    OnServer([this] {
        EndConnections(false);
        StopListeningHere();
        stopping_ = true;
    });
    thread_.join();
    close(own_);
    close(wakeFd_);
}

// On the server thread, fn runs directly, because queuing it there would wait on itself forever.
void ConverterStandIn::OnServer(const std::function<void()>& fn) {
    if (std::this_thread::get_id() == thread_.get_id()) {
        fn();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    {
        std::lock_guard lock(mutex_);
        // fn and done are captured by reference. They stay alive because this thread waits on the
        // future until the call has run.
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
        StopListeningHere();
        // Any earlier listen or hold is ended first, so a hold's filler does not outlive the
        // switch.
        listening_ = ok = listen(own_, kBacklog) == 0;
    });
    return ok;
}

bool ConverterStandIn::HoldConnects() {
    bool ok = false;
    OnServer([&] {
        StopListeningHere();
        // A backlog of 0 queues one connection; with it taken by a filler that is never
        // accepted, the system drops every further connect request unanswered.
        listening_ = ok = listen(own_, 0) == 0;
        // The connect completes into the single backlog slot. While fillers_ is not empty, Run
        // does not poll the listening socket, so the filler is never accepted.
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = SocketAddress(address_);
        ok = ok && connect(filler, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        fillers_.push_back(filler);
    });
    return ok;
}

void ConverterStandIn::StopListening() {
    OnServer([this] { StopListeningHere(); });
}

// Runs only on the server thread, inside OnServer calls.
void ConverterStandIn::StopListeningHere() {
    if (listening_) {
        // On Linux a shutdown ends the listening and keeps the bind: the address stays held,
        // the queued connects (a hold's filler among them) are reset, later ones refused.
        shutdown(own_, SHUT_RD);
        listening_ = false;
    }
    for (const int filler : fillers_) {
        close(filler);
    }
    fillers_.clear();
}

// Set under the mutex, not through OnServer. Serve copies both values per frame, so a change
// applies from the next frame on.
void ConverterStandIn::AnswerWith(Reply reply, std::vector<std::size_t> pieces) {
    std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
    pieces_ = std::move(pieces);
}

// With reset, SO_LINGER {1, 0} makes close send a reset instead of a normal close. These closes
// are not counted in ends_, which only Serve increments.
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

// The set of descriptors is rebuilt on every pass from the current listening state, fillers and
// clients.
void ConverterStandIn::Run() {
    for (;;) {
        std::vector<pollfd> fds;
        fds.push_back({wakeFd_, POLLIN, 0});
        const bool accepting = listening_ && fillers_.empty();
        if (accepting) {
            fds.push_back({own_, POLLIN, 0});
        }
        const std::size_t firstClient = fds.size();
        for (const Client& client : clients_) {
            fds.push_back({client.fd, POLLIN, 0});
        }
        // A failed poll, such as one interrupted by a signal, is simply retried.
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
    // A failed accept is ignored; the next poll reports any connection still pending.
    const int fd = accept4(own_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    const int yes = 1;
    // TCP_NODELAY lets short pieces leave at once instead of being held back for coalescing.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // clients_ is touched only on this thread. The lock guards only the counter that other threads
    // read.
    clients_.push_back({fd, {}});
    std::lock_guard lock(mutex_);
    ++connections_;
    changed_.notify_all();
}

// recv returns 0 on a peer close and less than 0 on an error. Both close the socket, count an end,
// and return false so that Run erases the client.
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
    // One read can hold several frames, and a remainder waits for more bytes: 60 bytes give two
    // frames and leave 8 pending.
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
        // The loop stops once a piece would reach or pass the end, and the rest goes out in the
        // final send. For a 26-byte answer, pieces {10, 10, 10} send 10, 10 and then 6, {26} sends
        // it whole, and an empty answer sends nothing.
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

// connections_ only ever grows, so the count includes connections already ended.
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
