// Polls the display for the numbers to show and redraws only when they change. Numbers are
// set as text, never as markup.
(function () {
  'use strict';
  var PollMsecs = 1000;
  var last = '';

  // The smallest numbers get: 8vh is a capital (0.73 em in DejaVu Sans Bold) of about 4 cm
  // on a 55-inch 16:9 screen (68.5 cm high), read from well beyond 5 metres.
  var LargestVh = 12;
  var SmallestVh = 8;
  var moreText = '+%1';

  function item(text) {
    var li = document.createElement('li');
    li.textContent = String(text);
    return li;
  }

  function overflows(list) {
    return list.scrollHeight > list.clientHeight + 1;
  }

  // The numbers shrink step by step while they would run past the bottom of their column,
  // down to the smallest readable size. If they still do not fit, the list keeps its first
  // numbers and its marker says how many more there are: none is cut without a word.
  function fill(list, numbers) {
    var more = document.getElementById(list.id + '-more');
    var items = numbers.map(item);
    more.hidden = true;
    list.replaceChildren.apply(list, items);
    var size = LargestVh;
    list.style.setProperty('--number-size', size + 'vh');
    while (size > SmallestVh && overflows(list)) {
      size -= 1;
      list.style.setProperty('--number-size', size + 'vh');
    }
    if (!overflows(list))
      return;
    // The most numbers that fit beside the marker.
    more.hidden = false;
    var shown = function (count) {
      list.replaceChildren.apply(list, items.slice(0, count));
      more.textContent = moreText.replace('%1', String(numbers.length - count));
      more.dataset.count = String(numbers.length - count);
      return !overflows(list);
    };
    var low = 0;
    var high = numbers.length - 1;
    while (low < high) {
      var middle = Math.ceil((low + high) / 2);
      if (shown(middle))
        low = middle;
      else
        high = middle - 1;
    }
    shown(low);
  }

  var lastState = null;

  function fillAll() {
    if (!lastState)
      return;
    fill(document.getElementById('preparing'), lastState.preparing || []);
    // The board lists Ready as the orders arrived; the latest first keeps the number a guest
    // has just been called for on the screen when the list is too long.
    fill(document.getElementById('ready'), (lastState.ready || []).slice().reverse());
  }

  window.addEventListener('resize', fillAll);

  function show(state) {
    if (typeof state.language === 'string' && state.language)
      document.documentElement.lang = state.language;
    if (typeof state.pageTitle === 'string' && state.pageTitle)
      document.title = state.pageTitle;
    document.getElementById('preparing-title').textContent = state.preparingTitle || '';
    document.getElementById('ready-title').textContent = state.readyTitle || '';
    moreText = typeof state.moreText === 'string' && state.moreText ? state.moreText : '+%1';
    lastState = state;
    fillAll();
  }

  function poll() {
    fetch('/state.json', { cache: 'no-store' })
      .then(function (response) {
        if (!response.ok)
          throw new Error(String(response.status));
        return response.text();
      })
      .then(function (text) {
        document.getElementById('offline').hidden = true;
        if (text !== last) {
          last = text;
          show(JSON.parse(text));
        }
      })
      .catch(function () {
        // The display is away (restarting, network change): keep what is shown, say so.
        document.getElementById('offline').hidden = false;
      })
      .then(function () {
        setTimeout(poll, PollMsecs);
      });
  }

  poll();
})();
