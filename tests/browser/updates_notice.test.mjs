// The main page's notice of a newer version, against a maker's server started by the test: the
// program's start-up check finds updates, the page shows the notice, Visit leads to the updates
// page and Okay dismisses it.

import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, test } from 'node:test';

import { Program, launchBrowser, loggedInPage, screenshot, waitUntil } from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

describe('updates notice', () => {
  let program;
  let maker;
  const asked = [];
  before(async () => {
    maker = http.createServer((request, response) => {
      asked.push(request.url);
      response.setHeader('Content-Type', 'text/html');
      response.end(request.url.startsWith('/VersionCheck/')
        ? '<html><body><span id="ClientIP">192.0.2.7</span><span id="StatusText">Version 2.1 ' +
          'is out: <b>faster</b>.[Updates_Are_Available]</span></body></html>'
        : '<html><body><h1>Updates</h1></body></html>');
    });
    await new Promise((resolve) => maker.listen(0, '127.0.0.1', resolve));
    const { port } = maker.address();
    program = await new Program({
      settings: [
        'Preferences.CheckForUpdatesOnStartup\tYes', 'Preferences.ProgramHasRunBefore\tYes',
        'MakerServer.Host\t127.0.0.1', `MakerServer.Port\t${port}`,
        `MakerServer.UpdatesPage\thttp://127.0.0.1:${port}/Updates/`,
      ],
      // Without a window the maker's server is asked only when the administrator says so.
      args: ['-CheckForUpdates'],
    }).start();
  });
  after(async () => {
    assert.equal(await program.stop(), 0, program.output);
    maker.close();
  });

  test('shows the news, leads to the updates page and goes when dismissed', async () => {
    const page = await loggedInPage(browser);
    await waitUntil(async () => {
      await page.goto(program.url + '/');
      return page.locator('h2.UpdatesNotice').isVisible();
    }, 'the updates notice');
    assert.equal(await page.locator('h2.UpdatesNotice').innerText(), 'Updates are available');
    // The server's text shows as text, without its marker.
    assert.match(await page.locator('h2.UpdatesNotice + p').innerText(),
                 /^Version 2\.1 is out: <b>faster<\/b>\.$/);
    await screenshot(page, 'main-page-updates-notice-desktop');

    await Promise.all([page.waitForURL(/\/Updates\/$/),
                       page.locator('input[name="VisitUpdatesPage"]').click()]);
    assert.ok(asked.includes('/Updates/'));

    await page.goto(program.url + '/');
    await Promise.all([page.waitForNavigation(),
                       page.locator('input[name="DismissUpdates"]').click()]);
    assert.equal(await page.locator('h2.UpdatesNotice').count(), 0);
    await page.reload();
    assert.equal(await page.locator('h2.UpdatesNotice').count(), 0);
    await page.context().close();
  });
});
