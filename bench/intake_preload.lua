-- Fills the store: each connection POSTs new orders back to back until the thread has sent
-- its share of KDS_BENCH_PRELOAD orders, then stops.

dofile(os.getenv("KDS_BENCH_DIR") .. "/intake_orders.lua")

local share = 0

function init(args)
    share = math.ceil(tonumber(os.getenv("KDS_BENCH_PRELOAD") or "1000") / tonumber(os.getenv("KDS_BENCH_THREADS") or "1"))
end

local orderRequest = request
local sent = 0
function request()
    sent = sent + 1
    if sent > share then
        wrk.thread:stop()
        return wrk.format("GET", "/")
    end
    return orderRequest()
end

function delay()
    return 0
end

local answered = 0
function response(status, headers, body)
    answered = answered + 1
    if answered >= share then
        wrk.thread:stop()
    end
end

function done(summary, latency, requests)
    io.write(string.format("preloaded: %d requests\n", summary.requests))
end
