// Polls the display for the numbers to show and redraws only when they change. Numbers are
// set as text, never as markup.
(function () {
  'use strict';
  var PollMsecs = 1000;
  var last = '';

  function fill(list, numbers) {
    var items = [];
    for (var i = 0; i < numbers.length; ++i) {
      var item = document.createElement('li');
      item.textContent = String(numbers[i]);
      items.push(item);
    }
    list.replaceChildren.apply(list, items);
    fit(list);
  }

  // Every number stays on the screen: the list's numbers shrink step by step while they would
  // run past the bottom of their column, down to a size still read across a room.
  function fit(list) {
    var size = 12;
    list.style.setProperty('--number-size', size + 'vh');
    while (size > 4 && list.scrollHeight > list.clientHeight + 1) {
      size -= 1;
      list.style.setProperty('--number-size', size + 'vh');
    }
  }

  window.addEventListener('resize', function () {
    fit(document.getElementById('preparing'));
    fit(document.getElementById('ready'));
  });

  function show(state) {
    if (typeof state.language === 'string' && state.language)
      document.documentElement.lang = state.language;
    if (typeof state.pageTitle === 'string' && state.pageTitle)
      document.title = state.pageTitle;
    document.getElementById('preparing-title').textContent = state.preparingTitle || '';
    document.getElementById('ready-title').textContent = state.readyTitle || '';
    fill(document.getElementById('preparing'), state.preparing || []);
    fill(document.getElementById('ready'), state.ready || []);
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
