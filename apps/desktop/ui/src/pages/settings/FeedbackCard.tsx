import { Lightbulb, MessageSquare, Star } from "lucide-react";

import { Button } from "../../components/Button";
import { Card, CardHeader } from "../../components/Card";
import { PreferenceRow } from "../../components/PreferenceRow";
import { commands } from "../../ipc";
import { feedbackRows, texts } from "./texts";

const icons = { feature: Lightbulb, feedback: MessageSquare, review: Star } as const;

// The website's forms; a page that fails to open says nothing.
export function FeedbackCard() {
  return (
    <Card>
      <CardHeader title={texts.feedback} />
      {feedbackRows.map((row) => {
        const Icon = icons[row.page];
        return (
          <PreferenceRow key={row.page} title={row.title} description={row.description}>
            <Button size="sm" onClick={() => void commands.openWebsite(row.page).catch(() => {})}>
              <Icon size={14} aria-hidden />
              {row.button}
            </Button>
          </PreferenceRow>
        );
      })}
    </Card>
  );
}
