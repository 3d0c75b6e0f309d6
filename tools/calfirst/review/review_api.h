// The JSON API that the review page uses, apart from HTTP: each call takes
// what the request said and gives a status and a JSON body.
#ifndef CALFIRST_TOOL_REVIEW_REVIEW_API_H
#define CALFIRST_TOOL_REVIEW_REVIEW_API_H

#include <cstddef>
#include <string>

#include "review/review_session.h"

namespace calfirst_tool {

struct ApiReply {
    int status = 200;
    std::string body;  // JSON
};

// GET /api/session: the run's files, the picks file, the unsaved count, the
// gathers, the counts of picks in doubt and a letter a trace for the jump
// keys.
ApiReply DescribeSession(const ReviewSession& session);

// GET /api/traces?first=F&count=C: up to 2000 traces from F, without
// their samples but with their grade, analysed window, warnings and
// checks, and how many there are.
ApiReply ListTraces(const ReviewSession& session, const std::string& first, const std::string& count);

// GET /api/traces/N: one trace with its account, and its samples ("data")
// up to 65536 of them, else ("envelope") their minimum and maximum in
// each of 2048 bins.
ApiReply DescribeTrace(const ReviewSession& session, const std::string& id);

// GET /api/traces/N/samples?first=F&count=C&points=P: the samples F to
// F + C ("data") when there are at most P of them (up to 8192), else their
// minimum and maximum in each of P bins.
ApiReply TraceSamples(const ReviewSession& session, const std::string& id, const std::string& first,
                      const std::string& count, const std::string& points);

// GET /api/section?first=F&count=C&points=P: each trace's minimum and
// maximum over P equal bins, for the section view.
ApiReply SectionEnvelopes(const ReviewSession& session, const std::string& first, const std::string& count,
                          const std::string& points);

// PUT /api/traces/N/pick with {"revision": R, and one of "onsetIndex": I,
// "bad": true|false, "automatic": true}.
ApiReply SetPick(ReviewSession& session, const std::string& id, const std::string& body);

// POST /api/save: the picks file, whole on disk before the reply.
ApiReply SavePicks(ReviewSession& session);

ApiReply ErrorReply(int status, const std::string& message);

}  // namespace calfirst_tool

#endif
