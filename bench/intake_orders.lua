-- POSTs one new "order" message per request, each with its own receipt, from a fixed set of
-- station names (so the colour keys stop growing). Each connection waits KDS_BENCH_DELAY_MS
-- between its requests: the connection count times 1000 / delay sets the offered rate.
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
local prefix = os.getenv("KDS_BENCH_PREFIX") or "bench"
local stations = { "Grill", "Bar", "Cold", "Pizza", "Desserts", "Wok" }

local function line(hash, position)
    return string.format([[{"productHash":"%s","product_id":101,"rp_cid":"rp-%s","count":2,"name":"Burger","position":%d,"cookingTime":300,"isAbort":false,"portionSize":"L","isSoldByWeight":0,"cookingType":["Grill"],"cookingNote":"no salt","rpmGroups":[["Sauce",["Ketchup","Mayo"]]],"mainRPMNames":[],"rpmsGroups":[],"batch_id":"b1"}]],
        hash, hash, position)
end

local function station(cid, index, name)
    local hash = cid .. "-s" .. index
    return string.format([[{"receiptId":"%s","dailyId":"17","orderNumber":"%s","receiptCid":"%s","saleType":"Dine in","tableName":"T5","waiterName":"Ann","guestCount":2,"stationId":%d,"stationHash":"%s","stationName":"%s","terminalName":"POS 1","comment":"","list":[%s,%s]}]],
        cid, cid, cid, index, hash, name, line(hash .. "-p1", 1), line(hash .. "-p2", 2))
end

function request()
    counter = counter + 1
    local cid = string.format("%s-%d-%d", prefix, tid, counter)
    local first = stations[(counter % #stations) + 1]
    local second = stations[((counter + 1) % #stations) + 1]
    local body = string.format([[{"type":"order","brand":"Bench","senderIp":"127.0.0.1","payload":[%s,%s]}]],
        station(cid, 1, first), station(cid, 2, second))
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
