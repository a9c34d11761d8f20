// The lab's web pages by address: what a request for a path with its query parameters
// answers. Each request opens its own read-only connection, so a database that went away
// and came back serves the next request again.
#pragma once

#include <map>
#include <string>

namespace labweb {

struct Reply {
  int status = 200;
  std::string type = "text/html; charset=utf-8";
  std::string body;
};

// path: "/", "/units", "/unit/ID", "/run/ID/report", "/yield", "/chart", "/drift";
// anything else is a 404 page. Never throws for bad input: every failure is a page with
// its status (400 bad parameter, 404 unknown, 503 database unavailable).
Reply handle(const std::string& path, const std::map<std::string, std::string>& params,
             const std::string& dburl);

}  // namespace labweb
