-- POSTs one new "order" message per request, each with its own receipt, built from
-- intake_order_template.json (CID and STATION1/STATION2 replaced; the station names come
-- from a fixed set, so the colour keys stop growing). Each connection waits
-- KDS_BENCH_DELAY_MS between its requests: connections * 1000 / delay is the offered rate.
-- Prints the latency percentiles and the non-200 replies at the end.

local threadCount = 0
local threads = {}

function setup(thread)
    thread:set("tid", threadCount)
    threadCount = threadCount + 1
    table.insert(threads, thread)
end

counter = 0
failures = 0
local delayMs = tonumber(os.getenv("KDS_BENCH_DELAY_MS") or "100")
local prefix = os.getenv("KDS_BENCH_PREFIX") or "run"
local stations = { "Grill", "Bar", "Cold", "Pizza", "Desserts", "Wok" }

local file = assert(io.open(os.getenv("KDS_BENCH_TEMPLATE"), "r"))
local template = file:read("*a"):gsub("%s+$", "")
file:close()

function request()
    counter = counter + 1
    local cid = string.format("%s-%d-%d", prefix, tid, counter)
    local body = template:gsub("CID", cid)
        :gsub("STATION1", stations[(counter % #stations) + 1])
        :gsub("STATION2", stations[((counter + 1) % #stations) + 1])
    return wrk.format("POST", "/", { ["Content-Type"] = "application/json" }, body)
end

function delay()
    return delayMs
end

function response(status, headers, body)
    if status ~= 200 then
        failures = failures + 1
    end
end

function done(summary, latency, requests)
    local failed = 0
    for _, thread in ipairs(threads) do
        failed = failed + (thread:get("failures") or 0)
    end
    local seconds = summary.duration / 1e6
    io.write(string.format("orders: %d in %.1f s (%.1f/s), non-200 replies: %d, socket errors: %d\n",
        summary.requests, seconds, summary.requests / seconds, failed,
        summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout))
    io.write(string.format("latency ms: p50 %.2f  p90 %.2f  p99 %.2f  p99.9 %.2f  max %.2f\n",
        latency:percentile(50) / 1000, latency:percentile(90) / 1000, latency:percentile(99) / 1000,
        latency:percentile(99.9) / 1000, latency.max / 1000))
end
