// The loopback stand-in (tests/standins/http_standin.py) as a child process of
// a C++ test: started once per test process, scripted and inspected through
// its control requests, ended when the process exits. It also points
// OpenSSL's default trust store at its test CA (SSL_CERT_FILE), which is how
// the clients, verifying against the system store, come to trust it.
#pragma once

#include <httplib.h>
#include <rapidjson/document.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern char** environ;

namespace tarvok::client::testing {

class Standin {
public:
    static Standin& Get() {
        static Standin instance;
        return instance;
    }

    int port(const char* kind) const { return info_[kind].GetInt(); }
    std::string url(const char* kind, const std::string& path = "") const {
        const std::string k = kind;
        const std::string scheme = k.rfind("https", 0) == 0 ? "https" : "http";
        return scheme + "://127.0.0.1:" + std::to_string(port(kind)) + path;
    }
    std::string ca() const { return info_["ca"].GetString(); }

    // Appends rules (a JSON array text).
    void Script(const std::string& rules) { Control("script", rules); }
    void Reset() { Control("reset", "[]"); }

    rapidjson::Document Requests() const { return Fetch("requests"); }
    rapidjson::Document ProxyLog() const { return Fetch("proxy_log"); }
    rapidjson::Document Stats() const { return Fetch("stats"); }

    // The value of header `name` of recorded request `index` ("" if absent;
    // "<n headers>" when repeated).
    static std::string Header(const rapidjson::Value& request, const std::string& name) {
        std::string found;
        int count = 0;
        for (const auto& h : request["headers"].GetArray()) {
            if (strcasecmp(h[0].GetString(), name.c_str()) == 0) {
                found = h[1].GetString();
                ++count;
            }
        }
        return count > 1 ? "<" + std::to_string(count) + " headers>" : found;
    }

    ~Standin() {
        if (to_child_ >= 0) close(to_child_);
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

private:
    Standin() {
        char dir_template[] = "/tmp/morvane-standin-XXXXXX";
        const char* dir = mkdtemp(dir_template);
        if (dir == nullptr) throw std::runtime_error("mkdtemp failed");
        int in_pipe[2];
        int out_pipe[2];
        if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
        posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
        const char* argv[] = {MORVANE_PYTHON, MORVANE_STANDIN, dir, nullptr};
        if (posix_spawn(&pid_, MORVANE_PYTHON, &actions, nullptr, const_cast<char**>(argv),
                        environ) != 0)
            throw std::runtime_error("cannot start the stand-in");
        posix_spawn_file_actions_destroy(&actions);
        close(in_pipe[0]);
        close(out_pipe[1]);
        to_child_ = in_pipe[1];
        std::string line;
        char c;
        while (read(out_pipe[0], &c, 1) == 1 && c != '\n') line += c;
        close(out_pipe[0]);
        info_.Parse(line.c_str());
        if (info_.HasParseError() || !info_.IsObject())
            throw std::runtime_error("stand-in did not start: " + line);
        setenv("SSL_CERT_FILE", ca().c_str(), 1);
    }

    void Control(const std::string& name, const std::string& body) const {
        httplib::Client cli("127.0.0.1", port("http"));
        auto r = cli.Post("/_standin/" + name, body, "application/json");
        if (!r || r->status != 200) throw std::runtime_error("stand-in control failed: " + name);
    }

    rapidjson::Document Fetch(const std::string& name) const {
        httplib::Client cli("127.0.0.1", port("http"));
        auto r = cli.Get("/_standin/" + name);
        if (!r || r->status != 200) throw std::runtime_error("stand-in control failed: " + name);
        rapidjson::Document doc;
        doc.Parse(r->body.c_str());
        return doc;
    }

    pid_t pid_ = -1;
    int to_child_ = -1;
    mutable rapidjson::Document info_;
};

}  // namespace tarvok::client::testing
