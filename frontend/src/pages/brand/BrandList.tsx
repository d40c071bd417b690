import { Thumbnail } from "../../components/Thumbnail";
import { PaginatedItems } from "../../services/ReportView";
import { Badge, Button, Card, Truncated } from "../../shell/ui";
import type { BrandPicture } from "./brandModel";

interface BrandListProps {
  title: string;
  pictures: readonly BrandPicture[];
  tone: "success" | "warning";
  action: string;
  onAction: (path: string) => void;
}

/** One side of the split, each picture with its score and the button that moves it to the other. */
export function BrandList({ title, pictures, tone, action, onAction }: BrandListProps) {
  return (
    <Card title={title}>
      <div className="[&>div]:grid [&>div]:grid-cols-[repeat(auto-fill,minmax(150px,1fr))] [&>div]:gap-3 [&>div>nav]:col-span-full">
        <PaginatedItems
          items={pictures}
          label="Fichiers"
          pageSize={60}
          itemKey={(picture) => picture.path}
          renderItem={(picture) => (
            <div className="glass flex flex-col gap-2 rounded-lg p-2">
              <div className="relative aspect-square overflow-hidden rounded-md">
                <Thumbnail
                  path={picture.path}
                  name={picture.fileName}
                  mediaType={picture.mediaType}
                  sizeBytes={picture.sizeBytes}
                  className="h-full w-full object-cover"
                />
                <span className="absolute top-1 left-1">
                  <Badge tone={tone}>{picture.brandScore}</Badge>
                </span>
              </div>
              <Truncated className="text-xs text-soft" text={picture.fileName} />
              <Button
                variant="ghost"
                onClick={() => onAction(picture.path)}
                aria-label={`${action} ${picture.fileName}`}
              >
                {action}
              </Button>
            </div>
          )}
        />
      </div>
    </Card>
  );
}
